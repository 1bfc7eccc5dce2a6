#pragma once
#include "kestrom/drives/DriveGame.h"
#include <QStringList>

namespace kestrom {

// Row text of the drive game list: Id, TAB, the title (36 characters; "*" and the first 35
// characters of ScreenName when it differs from Title), TAB, TAB, 14 blanks, SizeText. The
// title starts at the eighth character and the size is always the last five.
QString driveRowText(const DriveGame& game);

// Sort keys of the drive game list (OptHDSort 0 and 1).
enum class DriveSort { GameName = 0, Size = 1 };

// Sorts entries 1..n ascending by ScreenName or SizeText, comparing the full fixed-width texts
// by character code. Stable: equal keys keep their order. Entry 0 stays in place.
void sortDriveGames(DriveGameList& games, DriveSort key);

// The rows for entries 1..n in order; row r shows entry r + 1.
QStringList driveRowTexts(const DriveGameList& games);

// SortHd without the titles file: sort, then the rows.
QStringList SortHd(DriveGameList& games, DriveSort key);

} // namespace kestrom
