#pragma once
#include <QByteArray>
#include <QString>
#include <vector>

namespace kestrom {

// Homebrew Channel application folders: one folder per game, named after its 6-character ID,
// holding the loader boot.dol, the picture icon.png and a meta.xml that names the game.

// True for six ASCII letters or digits: only such an ID names a folder, so an ID read from a
// drive can never reach outside the channel directory.
bool isChannelGameId(const QString& id);

// The game's name in meta.xml from its row of the drive list: the 30 characters from the
// eighth on (the title column), blanks removed at both ends.
QString channelGameName(const QString& rowText);

// The six lines of meta.xml for a name, CR LF, UTF-8 as the file declares; the name is
// escaped for XML and characters XML cannot hold are left out.
QByteArray channelMetaXml(const QString& name);

// Creates or replaces folder/meta.xml for the row; false when it could not be written.
bool WriteChannelMeta(const QString& folder, const QString& rowText);

// One game to make a folder for.
struct ChannelGame {
    QString id;
    QString rowText;
};

// The source files copied into every folder (absent files are simply not copied).
struct ChannelSources {
    QString bootDol;
    QString iconPng;
};

// Makes base/ID for each game with a valid ID (an existing folder is kept), copies the two
// sources over any earlier copies and writes meta.xml. Every step is tried on its own; a step
// that fails is skipped. One trailing "/" of base is ignored. Returns the folders made or
// refreshed with their meta.xml.
int createChannelFolders(const QString& base, const ChannelSources& sources,
                         const std::vector<ChannelGame>& games);

} // namespace kestrom
