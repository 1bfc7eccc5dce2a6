#pragma once
#include "kestrom/drives/DriveList.h"

#include <QStringList>

namespace kestrom::optest {

// A drive game list (item 0 unused) holding games with these IDs, in slot order.
inline DriveGameList driveWith(const QStringList& ids)
{
    DriveGameList games(1);
    for (const QString& id : ids) {
        DriveGame game;
        game.Id = id;
        games.push_back(game);
    }
    return games;
}

} // namespace kestrom::optest
