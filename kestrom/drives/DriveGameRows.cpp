#include "kestrom/drives/DriveGameRows.h"

#include <algorithm>

namespace kestrom {

QString driveRowText(const DriveGame& game)
{
    const QString title = game.ScreenName == game.Title
                              ? game.ScreenName.text()
                              : QLatin1Char('*') + game.ScreenName.text().left(35);
    return game.Id.text() + QLatin1Char('\t') + title + QLatin1String("\t\t")
           + QString(14, QLatin1Char(' ')) + game.SizeText.text();
}

void sortDriveGames(DriveGameList& games, DriveSort key)
{
    if (games.size() < 3) return;
    const auto less = [key](const DriveGame& a, const DriveGame& b) {
        return key == DriveSort::GameName ? a.ScreenName < b.ScreenName : a.SizeText < b.SizeText;
    };
    std::stable_sort(games.begin() + 1, games.end(), less);
}

QStringList driveRowTexts(const DriveGameList& games)
{
    QStringList rows;
    for (size_t e = 1; e < games.size(); ++e) rows.append(driveRowText(games[e]));
    return rows;
}

QStringList SortHd(DriveGameList& games, DriveSort key)
{
    sortDriveGames(games, key);
    return driveRowTexts(games);
}

} // namespace kestrom
