#pragma once
// What the operation handlers share beyond kestrom/window/HandlerSupport.h (window side only).
#include "kestrom/window/HandlerSupport.h"

namespace kestrom::operations {

// True when SelectedDrive must not be written now (a device the system uses, a letter that
// names another device than the one listed): the reason is then in the tool output box.
bool refuseSelectedDriveWrite(Wbfs& window);

// Filters drags over both game lists by the kind of the first file and connects their drops.
void connectDropHandlers(Wbfs& window);

} // namespace kestrom::operations
