#pragma once
#include <QString>

namespace kestrom {

class Wbfs;

// Connects the drive selector, the drive watch Timer1, LstHD's click and the OptHDSort options.
void connectDriveHandlers(Wbfs& window);

// Fills Drives (and DriveTest) from the platform's drive list.
void fillDriveSelector(Wbfs& window);

// Start-up step 8: selects the first removable or fixed drive that carries the WBFS signature
// and reads its game list; nothing when none qualifies.
void selectFirstWbfsDrive(Wbfs& window);

// Reads and shows the games of the drive whose letter is the entry's first character, with the
// status line, and enables the game buttons as the list allows.
void RefreshDriveList(Wbfs& window, const QString& driveEntry);

// Sorts DriveGames by the chosen OptHDSort option and rebuilds the rows of LstHD.
void SortHd(Wbfs& window);

} // namespace kestrom
