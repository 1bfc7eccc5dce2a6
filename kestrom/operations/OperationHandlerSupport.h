#pragma once
// What the operation handlers share beyond kestrom/window/HandlerSupport.h (window side only).
#include "kestrom/window/GameList.h"
#include "kestrom/window/HandlerSupport.h"

#include <QString>
#include <vector>

namespace kestrom::operations {

// The shared handler helpers under the names the operation handlers use.
using kestrom::kBreak;
using kestrom::showError;
inline const QString& msg(const Wbfs& window, int n)
{
    return message(window, n);
}
using kestrom::applySelection;
using kestrom::driveGameOfRow;
using kestrom::firstSelectedRow;
inline std::vector<bool> rowSelection(const GameList* list)
{
    return list->rowSelection();
}

// True when SelectedDrive must not be written now (a device the system uses, a letter that
// names another device than the one listed): the reason is then in the tool output box.
bool refuseSelectedDriveWrite(Wbfs& window);

// Filters drags over both game lists by the kind of the first file and connects their drops.
void connectDropHandlers(Wbfs& window);

} // namespace kestrom::operations
