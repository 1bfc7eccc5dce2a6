// A titles file as Kestrom reads it for the game lists: one "CODE = Title" line per game,
// written by Kestrom or downloaded from the community's database. The input is the file; its
// titles are looked up for a few game IDs, applied to a drive list and an ISO list, and the
// file Edit Titles would write from them reads back line for line.
#include "fuzz/FuzzSupport.h"
#include "kestrom/titles/TitlesFile.h"

#include <QStringList>

namespace {

kestrom::DriveGame driveGame(const QString& id)
{
    kestrom::DriveGame game;
    game.Id = id;
    game.Title = QStringLiteral("Title of ") + id;
    game.ScreenName = game.Title.text();
    return game;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::ensureQtApplication();
    const QByteArrayView content(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QStringList lines = kestrom::parseTitleLines(content);
    for (const QString& line : lines) (void)kestrom::titleLineKey(line);

    const kestrom::TitleIndex index(lines);
    kestrom::DriveGameList games{kestrom::DriveGame{}};
    kestrom::IsoItemList items(1);
    for (const QString& id : {QStringLiteral("RMCP01"), QStringLiteral("SMNE01"), QStringLiteral("R")}) {
        (void)index.find(id);
        games.push_back(driveGame(id));
        kestrom::IsoItem item;
        item.Id = id;
        item.Title = id;
        items.push_back(item);
    }
    if (!lines.isEmpty()) {
        const QString first = lines.first().left(6);
        (void)index.find(first);
        games.push_back(driveGame(first));
    }
    kestrom::applyTitles(index, games, items);

    // What Edit Titles writes reads back as the same lines, but for a U+FEFF that starts the
    // file: readers take that for the byte-order mark.
    const QStringList edited = kestrom::editedTitleLines(games, items, lines);
    QStringList expected = edited;
    if (!expected.isEmpty() && expected.first().startsWith(QChar(0xFEFF))) expected.first().remove(0, 1);
    if (kestrom::parseTitleLines(kestrom::formatTitleLines(edited)) != expected) __builtin_trap();
    return 0;
}
