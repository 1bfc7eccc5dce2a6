#include "kestrom/core/SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

using kestrom::SettingsValues;

namespace {

const QString kApp = QStringLiteral("/opt/kestrom/");

// Every value away from its default, paths inside and outside the application folder.
SettingsValues allChanged()
{
    SettingsValues v;
    v.storeRarPasswords = false;
    v.askRarPasswords = false;
    v.rarEnabled = false;
    v.useTitlesTxt = true;
    v.titlesPath = kApp + QStringLiteral("Titles.txt");
    v.includeSubdirs = false;
    v.addOnlyGamePartition = false;
    v.hideFileNames = true;
    v.onlyNewGames = true;
    v.driveSort = 1;
    v.isoSort = 2;
    v.coverWidth = 320;
    v.coverHeight = 450;
    v.discArt = true;
    v.coverDirectory = kApp + QStringLiteral("Covers");
    v.showCovers = true;
    v.coverTimerRunning = true;
    v.isoDir = QStringLiteral("/srv/games/Wii images/");
    v.discArtDirectory = kApp + QStringLiteral("Disc Art");
    v.fixedPosition = false;
    v.burnApplication = QStringLiteral("/usr/bin/brasero");
    v.cover3d = true;
    v.channelDirectory = kApp + QStringLiteral("Channels/SD");
    v.cover3dDirectory = QStringLiteral("/data/covers 3d");
    v.overwriteCovers = true;
    v.holdNoPictureCovers = true;
    v.languageFile = QStringLiteral("Deutsch.lng");
    v.normalCover = false;
    v.coverUrlProfile = 0;
    v.coverServerBase = QStringLiteral("http://covers.example.net/art/");
    v.titlesDatabaseUrl = QStringLiteral("http://titles.example/db.txt?LANG=");
    v.titlesDatabaseLanguage = QStringLiteral("ZHTW");
    return v;
}

QByteArray lines(std::initializer_list<const char*> values)
{
    QByteArray out;
    for (const char* v : values) {
        out += v;
        out += "\r\n";
    }
    return out;
}

} // namespace

TEST(SettingsFile, DefaultsAreWrittenAsCommentedLines)
{
    const QByteArray expected =
        "1 / Store Rar Passwords\r\n"
        "1 / Store Ask for Passwords\r\n"
        "1 / Use RAR\r\n"
        "0 / Use Titles.txt\r\n"
        " / Titles.txt file\r\n"
        "1 / Include Subdirectorys while scanning\r\n"
        "1 / Add only Gamepartition\r\n"
        "0 / Hide filenames in ISO List\r\n"
        "0 / Show only new Games\r\n"
        "0 / Sortorder USB (0=GameName 1=Size)\r\n"
        "1 / Sortorder ISO (0=FileName 1=Size 2=GameName)\r\n"
        "0 / Width for Covers (0=Standard = 160)\r\n"
        "0 / Height for Covers (0=Standard = 225)\r\n"
        "0 / Include DVD Covers\r\n"
        " / Cover Directory\r\n"
        "0 / Show Covers\r\n"
        " / Iso Directory\r\n"
        " / DVD Cover Directory (If empty then Cover Directory is used)\r\n"
        "0 / Fixed Position for covers\r\n"
        " / Application for ISO Burning\r\n"
        "0 / 3D Covers\r\n"
        " / Channel Directory\r\n"
        " / 3D Cover Directory\r\n"
        "0 / Overwrite Old covers\r\n"
        "0 / Hold NoPicture Covers used in next version\r\n"
        " / LanguageFile\r\n"
        "0 / 3D Covers\r\n"
        "1 / Covers\r\n"
        "1 / Cover server paths (0=download.php/resize/3d/discs 1=wii/type/region/ID6.png)\r\n"
        "https://art.gametdb.com/ / Cover server base address\r\n"
        "https://www.gametdb.com/wiitdb.txt?LANG= / Titles database address (the language is appended)\r\n"
        "EN / Titles database language (EN DE FR ES IT NL PT RU JA KO ZHCN ZHTW)\r\n";
    EXPECT_EQ(kestrom::formatSettings(SettingsValues{}, kApp), expected);
}

TEST(SettingsFile, RoundTripReproducesEveryValue)
{
    const SettingsValues written = allChanged();
    const QByteArray file = kestrom::formatSettings(written, kApp);
    EXPECT_EQ(file.count("\r\n"), kestrom::kSettingsLineCount);
    // Folders below the application folder are stored relative to it.
    EXPECT_TRUE(file.contains("./Covers / Cover Directory\r\n"));
    EXPECT_TRUE(file.contains("./Channels/SD / Channel Directory\r\n"));

    SettingsValues read;
    EXPECT_EQ(kestrom::readSettings(file, kApp, read), kestrom::kSettingsLineCount);
    EXPECT_EQ(read, written);

    // The ISO directory keeps its closing separator, relative or not, and gains one if a file
    // written by hand lacks it; other folders keep what they were written with.
    const struct { const char* line; const char* isoDir; } isoDirs[] = {
        {"./Isos/ / Iso Directory", "/opt/kestrom/Isos/"},
        {"./Isos / Iso Directory", "/opt/kestrom/Isos/"},
        {"/srv/wii / Iso Directory", "/srv/wii/"},
        {" / Iso Directory", ""},
    };
    for (const auto& c : isoDirs) {
        QList<QByteArray> fileLines = file.split('\n');
        for (QByteArray& l : fileLines)
            if (l.endsWith(" / Iso Directory\r")) l = QByteArray(c.line) + '\r';
        const QByteArray edited = fileLines.join('\n');
        SettingsValues v;
        kestrom::readSettings(edited, kApp, v);
        EXPECT_EQ(v.isoDir.toStdString(), c.isoDir) << c.line;
    }

    // A file written by a run without changes reads back to the defaults.
    SettingsValues defaults;
    SettingsValues again = allChanged();
    EXPECT_EQ(kestrom::readSettings(kestrom::formatSettings(defaults, kApp), kApp, again), kestrom::kSettingsLineCount);
    SettingsValues expected = defaults;
    expected.isoSort = 1;  // "no ISO sort option set" is recorded as sorting by size
    EXPECT_EQ(again, expected);
}

TEST(SettingsFile, ShortFileSetsTheLinesItHasAndKeepsTheRest)
{
    const QByteArray full = kestrom::formatSettings(allChanged(), kApp);
    QByteArray nine;
    qsizetype at = 0;
    for (int i = 0; i < 9; ++i)
        at = full.indexOf("\r\n", at) + 2;
    nine = full.left(at);

    SettingsValues v;
    EXPECT_EQ(kestrom::readSettings(nine, kApp, v), 9);
    SettingsValues expected;
    const SettingsValues changed = allChanged();
    expected.storeRarPasswords = changed.storeRarPasswords;
    expected.askRarPasswords = changed.askRarPasswords;
    expected.rarEnabled = changed.rarEnabled;
    expected.useTitlesTxt = changed.useTitlesTxt;
    expected.titlesPath = changed.titlesPath;
    expected.includeSubdirs = changed.includeSubdirs;
    expected.addOnlyGamePartition = changed.addOnlyGamePartition;
    expected.hideFileNames = changed.hideFileNames;
    expected.onlyNewGames = changed.onlyNewGames;
    EXPECT_EQ(v, expected);
}

TEST(SettingsFile, ReadingStopsAtTheFirstBadLine)
{
    struct Case {
        const char* what;
        QByteArray content;
        int taken;
    };
    const QByteArray rest = lines({"1", "1", "1", "0", "", "1", "1", "0", "0"});
    const Case cases[] = {
        {"first line starts with a letter", "x / Store Rar Passwords\r\n" + rest, 0},
        {"empty file", "", 0},
        {"empty flag line", lines({"0", ""}), 1},
        {"drive sort without an option", lines({"0", "0", "0", "0", "", "0", "0", "0", "0", "2 / x", "0"}), 9},
        {"iso sort without an option", lines({"0", "0", "0", "0", "", "0", "0", "0", "0", "1", "3 / x"}), 10},
        {"negative iso sort", lines({"0", "0", "0", "0", "", "0", "0", "0", "0", "1", "-1 / x"}), 10},
        {"cover width out of range", lines({"0", "0", "0", "0", "", "0", "0", "0", "0", "1", "1", "99999999999 / w"}), 11},
    };
    for (const Case& c : cases) {
        SettingsValues v;
        EXPECT_EQ(kestrom::readSettings(c.content, kApp, v), c.taken) << c.what;
        // Lines before the bad one are taken, the bad one and later ones keep their values.
        if (c.taken == 0) {
            EXPECT_EQ(v, SettingsValues{}) << c.what;
        }
        if (c.taken >= 1) {
            EXPECT_FALSE(v.storeRarPasswords) << c.what;
        }
        if (c.taken == 10) {
            EXPECT_EQ(v.driveSort, 1) << c.what;
            EXPECT_EQ(v.isoSort, -1) << c.what;
        }
    }
}

TEST(SettingsFile, CoverServerLinesAfterTheFirstTwentyEight)
{
    const QByteArray first28 = [] {
        const QByteArray full = kestrom::formatSettings(allChanged(), kApp);
        qsizetype at = 0;
        for (int i = 0; i < 28; ++i)
            at = full.indexOf("\r\n", at) + 2;
        return full.left(at);
    }();
    struct Case {
        const char* what;
        QByteArray extra;
        int taken;
        int profile;
        const char* base;
    };
    const Case cases[] = {
        {"an older file without them", "", 28, 1, "https://art.gametdb.com/"},
        {"classic paths, own server", "0 / p\r\nhttp://127.0.0.1:8080/covers / b\r\n", 30, 0, "http://127.0.0.1:8080/covers/"},
        {"profile alone", "0 / p\r\n", 29, 0, "https://art.gametdb.com/"},
        {"unknown profile", "2 / p\r\nhttp://x.example/ / b\r\n", 28, 1, "https://art.gametdb.com/"},
        {"a local file is no server", "1 / p\r\nfile:///etc/ / b\r\n", 29, 1, "https://art.gametdb.com/"},
        {"no host", "1 / p\r\nhttp:/// / b\r\n", 29, 1, "https://art.gametdb.com/"},
        {"empty values mean not set", "\r\n / Cover server (kept as read)\r\n", 30, 1, "https://art.gametdb.com/"},
        {"a query is no base", "1 / p\r\nhttp://x.example/?a=1 / b\r\n", 29, 1, "https://art.gametdb.com/"},
    };
    for (const Case& c : cases) {
        SettingsValues v;
        EXPECT_EQ(kestrom::readSettings(first28 + c.extra, kApp, v), c.taken) << c.what;
        EXPECT_EQ(v.coverUrlProfile, c.profile) << c.what;
        EXPECT_EQ(v.coverServerBase, QString::fromLatin1(c.base)) << c.what;
        EXPECT_FALSE(v.normalCover) << c.what;  // line 28 was read in every case
    }
}

TEST(SettingsFile, SortOptionsAreWrittenAsTheirNumbersAndReadBack)
{
    struct Case {
        int driveSort;
        int isoSort;
        const char* line10;
        const char* line11;
    };
    const Case cases[] = {
        {0, -1, "0", "1"},  // no ISO option set yet: the next start sorts by size
        {0, 0, "0", "0"},
        {1, 1, "1", "1"},
        {1, 2, "1", "2"},
    };
    for (const Case& c : cases) {
        SettingsValues v;
        v.driveSort = c.driveSort;
        v.isoSort = c.isoSort;
        const QList<QByteArray> file = kestrom::formatSettings(v, kApp).split('\n');
        EXPECT_EQ(file[9], QByteArray(c.line10) + " / Sortorder USB (0=GameName 1=Size)\r");
        EXPECT_EQ(file[10], QByteArray(c.line11) + " / Sortorder ISO (0=FileName 1=Size 2=GameName)\r");
        SettingsValues back;
        kestrom::readSettings(kestrom::formatSettings(v, kApp), kApp, back);
        EXPECT_EQ(back.driveSort, c.driveSort);
        EXPECT_EQ(back.isoSort, c.isoSort < 0 ? 1 : c.isoSort);
    }
}

TEST(SettingsFile, TitlesDatabaseLinesFollowTheOthersAndOlderFilesLackThem)
{
    const QByteArray full = kestrom::formatSettings(allChanged(), kApp);
    QList<QByteArray> fileLines = full.split('\n');
    fileLines.removeLast();  // after the last line end

    // A file of an older version ends after line 28: read whole, the titles database as a fresh start.
    const QByteArray older = fileLines.mid(0, 28).join('\n') + '\n';
    SettingsValues read;
    EXPECT_EQ(kestrom::readSettings(older, kApp, read), 28);
    SettingsValues expected = allChanged();
    expected.coverUrlProfile = SettingsValues{}.coverUrlProfile;
    expected.coverServerBase = SettingsValues{}.coverServerBase;
    expected.titlesDatabaseUrl = kestrom::kDefaultTitlesDatabaseUrl;
    expected.titlesDatabaseLanguage = kestrom::kDefaultTitlesDatabaseLanguage;
    EXPECT_EQ(read, expected);

    EXPECT_EQ(fileLines[28], "0 / Cover server paths (0=download.php/resize/3d/discs 1=wii/type/region/ID6.png)\r");
    EXPECT_EQ(fileLines[30], "http://titles.example/db.txt?LANG= / Titles database address (the language is appended)\r");

    // A language the database does not offer stops the reading there.
    QByteArray unknown = full;
    unknown.replace("ZHTW / Titles", "XX / Titles");
    SettingsValues partly;
    EXPECT_EQ(kestrom::readSettings(unknown, kApp, partly), 31);
    EXPECT_EQ(partly.titlesDatabaseLanguage, kestrom::kDefaultTitlesDatabaseLanguage);
    EXPECT_EQ(partly.titlesDatabaseUrl, QStringLiteral("http://titles.example/db.txt?LANG="));
}

TEST(SettingsFile, LaterThreeDLineWins)
{
    SettingsValues v;
    v.cover3d = true;
    QByteArray file = kestrom::formatSettings(v, kApp);
    // Line 21 says 1, line 27 says 0.
    const qsizetype last = file.lastIndexOf("1 / 3D Covers\r\n");
    ASSERT_GT(last, 0);
    file[last] = '0';
    SettingsValues read;
    EXPECT_EQ(kestrom::readSettings(file, kApp, read), kestrom::kSettingsLineCount);
    EXPECT_FALSE(read.cover3d);
}

TEST(SettingsFile, CoverTimerFollowsShowCoversAndFixedPosition)
{
    struct Case {
        const char* show;
        const char* fixedPos;  // nullptr: the file ends before line 19
        bool running;
    };
    const Case cases[] = {{"1", "0", true}, {"1", "1", false}, {"0", "0", false}, {"1", nullptr, true}};
    for (const Case& c : cases) {
        QByteArray file = lines({"1", "1", "1", "0", "", "1", "1", "0", "0", "0", "1", "0", "0", "0",
                                 " / Cover Directory", c.show, " / Iso"});
        file += " / DVD\r\n";
        if (c.fixedPos)
            file += QByteArray(c.fixedPos) + " / Fixed Position for covers\r\n";
        SettingsValues v;
        kestrom::readSettings(file, kApp, v);
        EXPECT_EQ(v.coverTimerRunning, c.running) << c.show << (c.fixedPos ? c.fixedPos : "-");
    }
}

TEST(SettingsFile, ValuesAreReadFromTheirLeadingText)
{
    // Flags take the first character; numbers the leading number; paths the text before " / ".
    const QByteArray file = lines({"2abc", "0", "1 trailing", "0", "Titles.txt / x / y", "1", "1",
                                   "0", "0", "0 / s", "2", " 12.5px / w", "13.5 / h", "0",
                                   "/abs/Covers"});
    SettingsValues v;
    v.storeRarPasswords = false;
    EXPECT_EQ(kestrom::readSettings(file, kApp, v), 15);
    EXPECT_TRUE(v.storeRarPasswords);
    EXPECT_TRUE(v.rarEnabled);
    EXPECT_EQ(v.titlesPath, kApp + QStringLiteral("Titles.txt"));  // relative: the app folder
    EXPECT_EQ(v.isoSort, 2);
    EXPECT_EQ(v.coverWidth, 12);   // halves go to the even neighbour
    EXPECT_EQ(v.coverHeight, 14);
    EXPECT_EQ(v.coverDirectory, QStringLiteral("/abs/Covers"));

    struct Num {
        const char* text;
        std::optional<int> value;
    };
    const Num nums[] = {{"160", 160}, {"", 0}, {"abc", 0}, {"  7x", 7}, {"-3", -3}, {"2.5", 2},
                        {"3.5", 4}, {"99999999999999", std::nullopt}};
    for (const Num& n : nums)
        EXPECT_EQ(kestrom::settingsNumber(QString::fromLatin1(n.text)), n.value) << n.text;
}

TEST(SettingsFile, LineEndsAndEncodings)
{
    // LF-only and CR-only files (edited elsewhere) and a Windows-1252 path.
    SettingsValues lf;
    EXPECT_EQ(kestrom::readSettings("0\n0\n0\n1\n/x/Tit\xe9les.txt / t\n", kApp, lf), 5);
    EXPECT_TRUE(lf.useTitlesTxt);
    EXPECT_EQ(lf.titlesPath, QStringLiteral("/x/Tit\u00e9les.txt"));

    SettingsValues cr;
    EXPECT_EQ(kestrom::readSettings("0\r0\r1\r", kApp, cr), 3);
    EXPECT_FALSE(cr.askRarPasswords);

    SettingsValues utf8;
    EXPECT_EQ(kestrom::readSettings("1\r\n1\r\n1\r\n0\r\n/x/Tit\xc3\xa9les.txt / t\r\n", kApp, utf8), 5);
    EXPECT_EQ(utf8.titlesPath, QStringLiteral("/x/Tit\u00e9les.txt"));
}

TEST(SettingsFile, BinaryGarbageNeverCrashes)
{
    std::mt19937 rng(1234);
    for (int round = 0; round < 200; ++round) {
        QByteArray junk(static_cast<qsizetype>(rng() % 4096), '\0');
        for (char& c : junk)
            c = static_cast<char>(rng() & 0xff);
        if (round % 2 == 0 && !junk.isEmpty())
            junk[0] = '1';  // get past line 1 now and then
        SettingsValues v;
        const int taken = kestrom::readSettings(junk, kApp, v);
        EXPECT_GE(taken, 0);
        EXPECT_LE(taken, kestrom::kSettingsLineCount);
        EXPECT_TRUE(v.driveSort == 0 || v.driveSort == 1);
        EXPECT_TRUE(v.isoSort >= -1 && v.isoSort <= 2);
    }
    // One enormous line without a line end.
    SettingsValues v;
    EXPECT_EQ(kestrom::readSettings(QByteArray(2 * 1024 * 1024, '1'), kApp, v), 1);
}

TEST(SettingsFile, FilesOnDisk)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString app = dir.path() + QLatin1Char('/');
    const QString path = app + QStringLiteral("Kestrom.ini");

    // No file: nothing read, nothing written.
    SettingsValues v = allChanged();
    EXPECT_FALSE(kestrom::readSettingsFile(path, app, v).has_value());
    EXPECT_EQ(v, allChanged());
    EXPECT_FALSE(QFile::exists(path));

    SettingsValues written = allChanged();
    written.coverDirectory = app + QStringLiteral("Covers");
    ASSERT_EQ(kestrom::writeSettingsFile(path, kestrom::formatSettings(written, app)), common::WriteOutcome::Written);
    SettingsValues read;
    EXPECT_EQ(kestrom::readSettingsFile(path, app, read), kestrom::kSettingsLineCount);
    EXPECT_EQ(read.coverDirectory, app + QStringLiteral("Covers"));

    // A write that cannot happen fails quietly and keeps the earlier file.
    const QByteArray before = [&] { QFile f(path); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    EXPECT_EQ(kestrom::writeSettingsFile(app + QStringLiteral("missing/Kestrom.ini"), "x"), common::WriteOutcome::Failed);
    ASSERT_TRUE(QDir(app).mkdir(QStringLiteral("adir")));
    EXPECT_EQ(kestrom::writeSettingsFile(app + QStringLiteral("adir"), "x"), common::WriteOutcome::NotAFile);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

TEST(SettingsFile, BurnMenuCaptionNamesTheProgram)
{
    EXPECT_EQ(kestrom::burnMenuCaption(QStringLiteral("C:/Tools/Burner.exe")),
              QStringLiteral("Burn ISO with Burner"));
    EXPECT_EQ(kestrom::burnMenuCaption(QStringLiteral("/usr/bin/brasero")),
              QStringLiteral("Burn ISO with brasero"));
    EXPECT_EQ(kestrom::burnMenuCaption(QStringLiteral("/opt/burn/k3b")),
              QStringLiteral("Burn ISO with k3b"));
}
