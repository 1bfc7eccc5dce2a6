#pragma once
#include "common/SmallFiles.h"
#include "kestrom/covers/CoverUrls.h"
#include "kestrom/titles/TitlesDatabase.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace kestrom {

// The user's choices as Kestrom.ini keeps them: 32 lines, each "value / comment" ending in
// CR LF, identified by position alone. The defaults are the window's designed states. A file
// of an older version ends after line 28; the later values then keep their defaults.
struct SettingsValues {
    bool storeRarPasswords = true;     //  1 MnuStoreRAR
    bool askRarPasswords = true;       //  2 MnuAskRAR
    bool rarEnabled = true;            //  3 MnuRARen
    bool useTitlesTxt = false;         //  4 MnuUseTitlestxt
    QString titlesPath;                //  5 TitlesPath
    bool includeSubdirs = true;        //  6 MnuInclSub
    bool addOnlyGamePartition = true;  //  7 MnuAddOG
    bool hideFileNames = false;        //  8 MnuHideFnames
    bool onlyNewGames = false;         //  9 MnuChkNew
    int driveSort = 0;                 // 10 the set OptHDSort option (0 or 1)
    int isoSort = -1;                  // 11 the set OpSort option (0 to 2), -1 none set
    int coverWidth = 0;                // 12 CoverWidth
    int coverHeight = 0;               // 13 CoverHeight
    bool discArt = false;              // 14 MnuDVDCov
    QString coverDirectory;            // 15 CoverDirectory
    bool showCovers = false;           // 16 MnuShowCovers
    bool coverTimerRunning = false;    //    TmrCover: runs as line 16 says, stopped by line 19
    QString isoDir;                    // 17 IsoDir
    QString discArtDirectory;          // 18 DiscArtDirectory
    bool fixedPosition = false;        // 19 MnuFixedPos
    QString burnApplication;           // 20 BurnApplication
    bool cover3d = false;              // 21 and 27 Mnu3dCover (line 27 is read last and wins)
    QString channelDirectory;          // 22 ChannelDirectory
    QString cover3dDirectory;          // 23 Cover3DDirectory
    bool overwriteCovers = false;      // 24 MnuOverwrite
    bool holdNoPictureCovers = false;  // 25 MnuHoldNoCov
    QString languageFile;              // 26 LanguageFile
    bool normalCover = true;           // 28 MnuNormCover
    int coverUrlProfile = static_cast<int>(kDefaultCoverUrlProfile);        // 29 CoverUrlProfile
    QString coverServerBase = QString::fromLatin1(kDefaultCoverServerBase);  // 30 CoverServerBase
    QString titlesDatabaseUrl = kDefaultTitlesDatabaseUrl;            // 31 TitlesDatabaseUrl
    QString titlesDatabaseLanguage = kDefaultTitlesDatabaseLanguage;  // 32 one of kTitlesDatabaseLanguages

    friend bool operator==(const SettingsValues&, const SettingsValues&) = default;
};

inline constexpr int kSettingsLineCount = 32;
inline constexpr const char* kSettingsFileName = "Kestrom.ini";

// Reads the lines of a settings file over values, in order, and stops at the first line that
// is missing or cannot be converted (a flag line not starting with a digit, a number out of
// range, a sort index without an option); values of that line and the later ones keep what
// they held. Relative paths are taken against appFolder (which ends in "/"). Returns the
// number of lines taken, 0 to kSettingsLineCount.
int readSettings(QByteArrayView content, const QString& appFolder, SettingsValues& values);

// Reads the file at path as readSettings does. nullopt when there is no such file (values
// untouched); reading never writes anything.
std::optional<int> readSettingsFile(const QString& path, const QString& appFolder,
                                    SettingsValues& values);

// The lines with their comments, CR LF, paths written relative to appFolder when they lie
// on its file system.
QByteArray formatSettings(const SettingsValues& values, const QString& appFolder);

// Replaces the file at path with content. A failure leaves any earlier file as it was, why (when
// given) saying what went wrong; it never throws. Anything at path that is not a plain file (or
// a link to one) is refused and left as it is.
common::WriteOutcome writeSettingsFile(const QString& path, const QByteArray& content, QString* why = nullptr);

// The number of a settings line as the design's language reads it: leading blanks skipped,
// an optional sign, digits and decimals as far as they go (none: 0), rounded half to even.
// nullopt when it does not fit an int.
std::optional<int> settingsNumber(const QString& text);

// A cover server base address as the settings hold it: an http or https URL with a host and
// nothing after the path. The result ends in "/"; empty when text is no such address.
QString normalizedServerBase(const QString& text);

// The caption of MnuBurn once a burning program is chosen: "Burn ISO with " and the
// program's file name less its extension.
QString burnMenuCaption(const QString& burnApplication);

} // namespace kestrom
