#pragma once
#include "kestrom/covers/CoverFetch.h"

#include <QByteArray>
#include <QString>

namespace kestrom {

// Which list a run goes through: the report's entries are laid out differently for each.
enum class CoverListKind { Iso, Drive };

struct CoverTypes {
    bool normal = true;   // MnuNormCover
    bool threeD = false;  // Mnu3dCover
    bool discArt = false; // MnuDVDCov
};

// The folders of a run: 3D covers and disc art go to the cover folder when theirs is not set.
struct CoverFolders {
    QString cover;
    QString cover3D;
    QString discArt;
};
CoverFolders coverFolders(const QString& runCoverFolder, const QString& cover3DDirectory,
                          const QString& discArtDirectory);

struct CoverRunOptions {
    CoverTypes types;
    CoverFolders folders;
    bool overwrite = false;         // MnuOverwrite
    bool hold = false;              // MnuHoldNoCov
    bool discArtOverwrite = false;  // Overwrite applies to disc art in the ISO list only
};

struct GameCoverResult {
    QString id;               // the ID to store back into the item (upper case once fetched)
    int missingCovers = 0;    // normal and 3D covers not obtained: 0, 1 or 2 entries
    bool missingDiscArt = false;
};

// The requests of one game: each checked type whose file is missing (or Overwrite applies).
GameCoverResult fetchGameCovers(CoverFetcher& fetcher, const QString& id, const CoverRunOptions& options);

// The folders of the checked types that cannot be written (missing, not a folder, read-only).
QStringList unwritableFolders(const CoverRunOptions& options);

// The missing pictures of a run, in the layout of the list they came from.
struct CoverReport {
    QString MissingCovers;
    QString MissingDiscArt;
    bool isEmpty() const { return MissingCovers.isEmpty() && MissingDiscArt.isEmpty(); }
};
// One entry: ID and screen name, a tab between them for the ISO list, on two lines for the
// drive list; ends in CR LF.
QString missingEntry(CoverListKind list, const QString& id, const QString& screenName);

// The report as DL-Errors.txt holds it, without the final line break; missingCoversTitle and
// missingDiscArtTitle are messages 65 and 67.
QString coverReportText(const CoverReport& report, const QString& missingCoversTitle,
                        const QString& missingDiscArtTitle);
// DL-Errors.txt: the report text and a final line break, as 8-bit text.
QByteArray dlErrorsContent(const QString& reportText);
inline constexpr const char* kDlErrorsFileName = "DL-Errors.txt";

} // namespace kestrom
