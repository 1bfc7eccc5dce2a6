#pragma once
// Small helpers shared by the operation handlers (window side only).
#include "common/Prompts.h"
#include "kestrom/window/Wbfs.h"

#include <QItemSelectionModel>
#include <QListWidget>
#include <algorithm>
#include <QString>
#include <vector>

namespace kestrom::operations {

// The line break of message texts and of the tool output box.
inline const QString kBreak = QStringLiteral("\r\n");

// Message N of the active language, read now.
inline const QString& msg(const Wbfs& window, int n)
{
    return window.state.MessageTable[static_cast<std::size_t>(n)];
}

// An error box with an OK button.
inline void showError(Wbfs& window, const QString& text, const QString& title)
{
    window.prompts().message(text, title, common::MsgButtons::Ok, common::MsgIcon::Critical,
                             common::MsgAnswer::Ok);
}

// True when SelectedDrive must not be written now (a device the system uses, a letter that
// names another device than the one listed): the reason is then in the tool output box.
bool refuseSelectedDriveWrite(Wbfs& window);

// The topmost selected row of a list, or -1.
inline int firstSelectedRow(const QListWidget* list)
{
    for (int r = 0; r < list->count(); ++r)
        if (list->item(r)->isSelected()) return r;
    return -1;
}

// The selection of every row of a list, top to bottom.
inline std::vector<bool> rowSelection(const QListWidget* list)
{
    std::vector<bool> selected(static_cast<std::size_t>(list->count()));
    for (int r = 0; r < list->count(); ++r) selected[static_cast<std::size_t>(r)] = list->item(r)->isSelected();
    return selected;
}

// Sets the selection of the rows a flag exists for; other rows keep theirs.
inline void applySelection(QListWidget* list, const std::vector<bool>& selected)
{
    // One change of the selection for the whole list, made of runs of selected rows: row by row,
    // every change would recompute the selection total over every row (quadratic in the rows).
    QItemSelection selection;
    const int rows = std::min(list->count(), static_cast<int>(selected.size()));
    for (int r = 0; r < rows; ++r) {
        if (!selected[static_cast<std::size_t>(r)]) continue;
        int last = r;
        while (last + 1 < rows && selected[static_cast<std::size_t>(last + 1)]) ++last;
        selection.select(list->model()->index(r, 0), list->model()->index(last, 0));
        r = last;
    }
    list->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

// The drive game row r shows DriveGames[r + 1]; nullptr when the row has no game behind it.
inline const DriveGame* driveGameOfRow(const Wbfs& window, int row)
{
    const auto index = static_cast<std::size_t>(row) + 1;
    if (row < 0 || index >= window.state.DriveGames.size()) return nullptr;
    return &window.state.DriveGames[index];
}

// Filters drags over both game lists by the kind of the first file and connects their drops.
void connectDropHandlers(Wbfs& window);

} // namespace kestrom::operations
