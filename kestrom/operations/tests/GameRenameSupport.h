#pragma once
// Shared by the tests of the title rename: WBFS images with games, the game records the window
// passes, and the title field of a disc header.
#include "kestrom/operations/GameRename.h"

#include "WbfsImage.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

namespace kestrom::test {

inline const QString kDrive = QStringLiteral("x");

inline kestrom::DeviceOpener opener(const QString& path)
{
    return [path](QChar) { return kestrom::openFileDevice(path); };
}

inline DriveGame gameAt(const QString& id, int listPosition)
{
    DriveGame game;
    game.Id = id;
    game.ListPosition = listPosition;
    return game;
}

inline QByteArray titleField(const QByteArray& sector)
{
    return sector.mid(32, 64);
}

inline QByteArray paddedTitle(const QByteArray& title)
{
    QByteArray field(64, '\0');
    field.replace(0, title.size(), title);
    return field;
}

// The sector with its 64-byte title field blanked, to compare everything else.
inline QByteArray withoutTitle(QByteArray sector)
{
    sector.replace(32, 64, QByteArray(64, '\0'));
    return sector;
}

inline std::unique_ptr<WbfsImage> imageWith(const std::vector<std::pair<QString, QByteArray>>& discs,
                                     const QStringList& formatArgs = {}, const QString& size = QStringLiteral("2G"))
{
    auto image = std::make_unique<WbfsImage>(size, formatArgs);
    if (!image->valid()) return nullptr;
    for (const auto& [id, title] : discs)
        if (!image->addDisc(id, title)) return nullptr;
    return image;
}

inline std::unique_ptr<WbfsImage> threeGames()
{
    return imageWith({{QStringLiteral("RKQA01"), "Alpha Game"},
                      {QStringLiteral("RKQB01"), "Beta Game With A Long Title"},
                      {QStringLiteral("RKQC01"), "Gamma Game"}});
}

} // namespace kestrom::test
