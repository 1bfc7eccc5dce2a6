// Rename: the title of a game patched in its disc header copy on the drive itself.
#include "kestrom/drives/DriveHandlers.h"
#include "kestrom/drives/PlatformDevices.h"
#include "kestrom/operations/GameRename.h"
#include "kestrom/operations/OperationHandlerSupport.h"
#include "kestrom/operations/OperationHandlers.h"
#include "kestrom/window/GameList.h"

#include <QPlainTextEdit>

namespace kestrom {

using operations::kBreak;
using operations::msg;

namespace {

void showTooLong(Wbfs& window)
{
    operations::showError(window, msg(window, 25) + kBreak + msg(window, 26), msg(window, 24));
}

// A rename that could not be done: what went wrong, nothing was written.
void showRefused(Wbfs& window, const RenameResult& result)
{
    if (result.status == RenameStatus::TooLong) {
        showTooLong(window);
        return;
    }
    operations::showError(window, result.message, msg(window, 24));
}

} // namespace

void CmdRename_Click(Wbfs& window)
{
    if (window.busy()) return;  // nothing starts while a run holds the drive
    const int row = operations::firstSelectedRow(window.LstHD);
    const DriveGame* selected = operations::driveGameOfRow(window, row);
    if (selected == nullptr) return;
    const DriveGame game = *selected;  // the list may be rebuilt while the question is open
    const QString drive = window.state.SelectedDrive;
    if (operations::refuseSelectedDriveWrite(window)) {
        operations::showError(window, window.Text1->toPlainText().trimmed(), msg(window, 24));
        return;
    }
    // Writes go to the device the selector listed for the letter, or nowhere.
    const DeviceOpener open = platformDeviceOpener(window.applicationFolder(), listedIdentity(window, drive));
    const int rows = window.LstHD->count();

    // The header is found and checked before the user is asked, so a drive that cannot be
    // read, or a slot that does not hold this game, is told at once and never written.
    const RenameResult found = readGameTitle(open, drive, game, window.state.SlotSectors, rows);
    if (found.status != RenameStatus::Found) {
        showRefused(window, found);
        return;
    }

    const QString newTitle = window.prompts().input(
        msg(window, 71) + kBreak + found.oldTitle + kBreak + msg(window, 72), msg(window, 70), QString(), false);
    if (newTitle.isEmpty()) return;
    if (newTitle.size() > kMaxGameTitle) {
        showTooLong(window);
        return;
    }

    const RenameResult renamed = renameGameOnDrive(open, drive, game, newTitle, window.state.SlotSectors, rows);
    if (renamed.status != RenameStatus::Renamed) {
        showRefused(window, renamed);
        return;
    }
    RefreshDriveList(window, window.state.SelectedDrive);
}

} // namespace kestrom
