#include "kestrom/isolist/IllegalChar.h"
#include "kestrom/isolist/ImageRename.h"
#include "kestrom/isolist/IsoScan.h"
#include "testsupport/Files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrom;

using testsupport::readFile;
using testsupport::writeFile;

TEST(IllegalCharTest, CharacterClasses)
{
    const struct { char32_t c; bool illegal; } cases[] = {
        {U'a', false}, {U'Z', false}, {U'7', false}, {U'.', false}, {U' ', false}, {U'_', false},
        {U'-', false}, {U'\u00e9', false}, {U'\u0416', false}, {U':', true}, {U'\\', true}, {U'/', true},
        {U'(', true}, {U')', true}, {U'\'', true}, {U'!', true}, {U'\u65e5', true},  // a letter without case
        {U'\t', true}, {U'\0', true}, {U'\u0663', true},  // a digit outside 0-9
    };
    for (const auto& c : cases) EXPECT_EQ(IsIllegalChar(c.c, QString()), c.illegal) << static_cast<unsigned>(c.c);
    EXPECT_FALSE(IsIllegalChar(U'!', QStringLiteral("!?")));
}

TEST(IllegalCharTest, SanitizeFileName)
{
    const struct { const char* text; const char* replacement; bool shortName; QString result; } cases[] = {
        {"super mario: the game!.iso", "_", false, "Super Mario_ The Game_.iso"},
        {"super mario: the game!.iso", "", false, "Super Mario The Game.iso"},
        {"2008 - best of: vol 1", "_", false, "- Best Of_ Vol 1"},
        {"1999 party", "", false, "Party"},
        {"  __12 abc__", "_", false, "Abc"},
        {"a::b", "_", false, "A_b"},
        {"a:::::b", "_", false, "A_b"},
        {"FULL CAPS\tNEXT", "_", false, "Full Caps_Next"},
        {"mario (usa) [!]", "_", false, "Mario _usa_ "},
        {"____", "_", false, ""},
        {"", "_", false, ""},
        {"a/../../etc", "_", false, "A_.._.._etc"},
        {"abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz", "_", true,
         "Abcdefghijklmnopqrstuvwxyzabcdefghijklmn"},
        {"x", "#", false, "X"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SanitizeFileName(QString::fromUtf8(c.text), QString::fromUtf8(c.replacement), c.shortName), c.result)
            << c.text << " [" << c.replacement << "]";
    }
    EXPECT_EQ(SanitizeFileName(QString(300, QLatin1Char('a')), QStringLiteral("_"), false).size(), 255);
    EXPECT_EQ(SanitizeFileName(QStringLiteral("\u00fcber \u65e5\u672c caf\u00c9"), QStringLiteral("_"), false),
              QStringLiteral("\u00dcber _ Caf\u00e9"));
}

TEST(ImageRenameTest, NewNamesKeepTheExtension)
{
    const struct { const char* path; const char* ext; } exts[] = {
        {"/g/a.iso", ".iso"}, {"/g/A.ISO", ".ISO"}, {"/g/a.rar", ".rar"}, {"/g/a.CISO", ".CISO"}, {"/g/a.ciso", ".ciso"},
    };
    for (const auto& e : exts) EXPECT_EQ(keptExtension(QLatin1String(e.path)), QLatin1String(e.ext));

    IsoItem item;
    item.Path = QStringLiteral("/g/GAME.ISO");
    item.Id = QStringLiteral("RABC01");
    item.ScreenName = QStringLiteral("super mario: the game!");
    EXPECT_EQ(nameById(item), QLatin1String("RABC01.ISO"));
    EXPECT_EQ(nameByScreenName(item), QLatin1String("Super Mario_ The Game_.ISO"));

    IsoItem noId;
    noId.Path = QStringLiteral("/g/x.iso");
    EXPECT_TRUE(nameById(noId).isEmpty());
    EXPECT_TRUE(nameByScreenName(noId).isEmpty());
    noId.Id = QStringLiteral("      ");
    noId.ScreenName = QStringLiteral("!!!");
    EXPECT_TRUE(nameById(noId).isEmpty());
    EXPECT_TRUE(nameByScreenName(noId).isEmpty());

    IsoItem hostile;  // an ID read from a disc header must not lead out of the folder
    hostile.Path = QStringLiteral("/g/x.iso");
    for (const char* id : {"../../", "a/b\0cd", "..", "RAB/01"}) {
        hostile.Id = QString::fromLatin1(id, 6);
        EXPECT_TRUE(nameById(hostile).isEmpty() || !nameById(hostile).contains(QLatin1Char('/'))) << id;
        EXPECT_FALSE(nameById(hostile).contains(QLatin1Char('/')));
    }

    IsoItem volume;
    volume.Path = QStringLiteral("/g/a.part01.rar");
    volume.Id = QStringLiteral("RVOL01");
    volume.ScreenName = QStringLiteral("Volume");
    EXPECT_TRUE(nameById(volume).isEmpty());
    EXPECT_TRUE(nameByScreenName(volume).isEmpty());
}

TEST(ImageRenameTest, RenamesRealFilesAndNeverOverwrites)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path() + QStringLiteral("/with blank 'quote'/");
    ASSERT_TRUE(QDir().mkpath(root));
    const struct { const char* name; const char* id; const char* screen; } files[] = {
        {"Game Name.ciso", "ABCD01", "game name"},
        {"GAME.ISO", "RCAP01", "caps game"},
        {"taken.iso", "RTAK01", "taken"},       // its ID's file exists already
        {"noid.iso", nullptr, nullptr},
        {"a.part01.rar", "RVOL01", "volume"},
        {"last.rar", "RLST01", "the last one"},
    };
    ASSERT_TRUE(writeFile(root + QStringLiteral("RTAK01.iso"), "existing"));
    QStringList paths;
    for (const auto& f : files) {
        paths << root + QLatin1String(f.name);
        ASSERT_TRUE(writeFile(paths.last(), QByteArray("content of ") + f.name));
    }
    IsoItemList items = isoItemsFromPaths(paths);
    setListNames(items);
    for (size_t i = 0; i < std::size(files); ++i) {
        if (files[i].id) items[i + 1].Id = QLatin1String(files[i].id);
        if (files[i].screen) items[i + 1].ScreenName = QLatin1String(files[i].screen);
    }
    std::vector<int> all(std::size(files));
    for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int>(i + 1);

    EXPECT_EQ(renameIsoFiles(items, all, RenameTarget::Id), 3);
    EXPECT_EQ(items[1].Path, root + QStringLiteral("ABCD01.ciso"));
    EXPECT_EQ(items[1].ListName.text(), QStringLiteral("ABCD01.ciso").leftJustified(25));
    EXPECT_EQ(readFile(root + QStringLiteral("ABCD01.ciso")), QByteArray("content of Game Name.ciso"));
    EXPECT_EQ(items[2].Path, root + QStringLiteral("RCAP01.ISO"));
    EXPECT_EQ(items[3].Path, root + QStringLiteral("taken.iso"));  // left as it was
    EXPECT_EQ(readFile(root + QStringLiteral("RTAK01.iso")), QByteArray("existing"));
    EXPECT_EQ(readFile(root + QStringLiteral("taken.iso")), QByteArray("content of taken.iso"));
    EXPECT_EQ(items[4].Path, root + QStringLiteral("noid.iso"));
    EXPECT_EQ(items[5].Path, root + QStringLiteral("a.part01.rar"));
    EXPECT_EQ(items[6].Path, root + QStringLiteral("RLST01.rar"));  // the rename went on after the refusals

    EXPECT_EQ(renameIsoFiles(items, {6, 2, 1}, RenameTarget::ScreenName), 3);
    EXPECT_EQ(items[6].Path, root + QStringLiteral("The Last One.rar"));
    EXPECT_EQ(items[2].Path, root + QStringLiteral("Caps Game.ISO"));
    EXPECT_EQ(items[1].Path, root + QStringLiteral("Game Name.ciso"));
    EXPECT_EQ(QDir(root).entryList(QDir::Files).size(), 7);  // no file lost
    // A long new name is kept whole in Path and cut to 25 characters in ListName.
    items[1].ScreenName = QStringLiteral("a screen name well past twenty-five");
    EXPECT_EQ(renameIsoFiles(items, {1}, RenameTarget::ScreenName), 1);
    EXPECT_EQ(items[1].ListName.text(), QLatin1String("A Screen Name Well Past T"));
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("A Screen Name Well Past Twenty-five.ciso")));
}

TEST(ImageRenameTest, RenameNoReplace)
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.iso"));
    const QString b = dir.filePath(QStringLiteral("b.iso"));
    ASSERT_TRUE(writeFile(a, "A"));
    ASSERT_TRUE(writeFile(b, "B"));
    EXPECT_FALSE(renameNoReplace(a, b));
    EXPECT_EQ(readFile(a), QByteArray("A"));
    EXPECT_EQ(readFile(b), QByteArray("B"));
    EXPECT_FALSE(renameNoReplace(dir.filePath(QStringLiteral("missing.iso")), dir.filePath(QStringLiteral("c.iso"))));
    EXPECT_TRUE(renameNoReplace(a, dir.filePath(QStringLiteral("c.iso"))));
    EXPECT_FALSE(QFile::exists(a));
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("c.iso"))), QByteArray("A"));
}
