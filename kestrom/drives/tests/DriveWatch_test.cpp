/*
 * Checks the decisions behind the drive watch without any real drive. Drive lists, drive types and
 * the signature test are handed in as plain values and lambdas, so each expected index or action
 * follows from the data beside it. The last test works on real folders, because holdsGameFolder
 * looks at the file system.
 */
#include "kestrom/drives/DriveWatch.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace kestrom;

TEST(DriveWatchTest, FirstWbfsDriveIsTheFirstRemovableOrFixedOneWithTheSignature)
{
    const QStringList entries = {"c: [sys]", "d: [DVD]", "e: [WII]", "f: [WII2]", "g: [ram]"};
    const auto typeOf = [](QChar letter) {
        switch (letter.toLatin1()) {
        case 'c': return DriveType::Fixed;
        case 'd': return DriveType::Optical;
        case 'g': return DriveType::RamDisk;
        default: return DriveType::Removable;
        }
    };
    // Records which drives have their signature read, since avoiding needless reads matters as
    // much as the index returned.
    QStringList asked;
    const auto wbfsOn = [&asked](QString letters) {
        // letters is captured by value because the returned lambda outlives the call that made it.
        return [&asked, letters](const QString& entry) {
            asked << entry.left(1);
            return letters.contains(entry.at(0));
        };
    };
    // Both e and f carry the signature. The search stops at e, index 2, so f is missing from
    // asked.
    EXPECT_EQ(firstWbfsDrive(entries, typeOf, wbfsOn(QStringLiteral("ef"))), 2);
    EXPECT_EQ(asked, QStringList({"c", "e"}));  // the optical drive is never read
    // d and g would both match, but an optical drive and a RAM disk are passed over, which leaves
    // no hit.
    EXPECT_EQ(firstWbfsDrive(entries, typeOf, wbfsOn(QStringLiteral("dg"))), -1);
    EXPECT_EQ(firstWbfsDrive({}, typeOf, wbfsOn(QStringLiteral("c"))), -1);
}

TEST(DriveWatchTest, TicksAndChangeHandler)
{
    const QStringList two = {"c: [sys]", "e: [WII]"};
    const QStringList three = {"c: [sys]", "e: [WII]", "f: [STICK]"};
    const QStringList gone = {"c: [sys]"};

    DriveWatchTick same = driveWatchTick(two, two, QStringLiteral("e: [WII]"));
    EXPECT_FALSE(same.changed);

    DriveWatchTick plugged = driveWatchTick(two, three, QStringLiteral("e: [WII]"));
    EXPECT_TRUE(plugged.changed);
    // The selected e: keeps its place at index 1 in the new list.
    EXPECT_EQ(plugged.selectIndex, 1);
    EXPECT_TRUE(plugged.driveSetChanged);

    DriveWatchTick unplugged = driveWatchTick(two, gone, QStringLiteral("e: [WII]"));
    EXPECT_TRUE(unplugged.changed);
    EXPECT_EQ(unplugged.selectIndex, -1);
    EXPECT_FALSE(unplugged.driveSetChanged);  // the current entry becomes the selected drive

    // With no drive selected before, a changed list sets driveSetChanged.
    DriveWatchTick none = driveWatchTick(gone, two, QString());
    EXPECT_TRUE(none.driveSetChanged);

    const QString msg59 = QStringLiteral("Drive has no WBFS Format");
    // The flag being false is enough for a refresh. With it true, the status text decides: a game
    // list stays, while message 59 or an empty text runs startup again.
    EXPECT_EQ(driveChangeAction(false, QStringLiteral("2 Games"), msg59), DriveChangeAction::RefreshSelected);
    EXPECT_EQ(driveChangeAction(true, QStringLiteral("2 Games        Total"), msg59), DriveChangeAction::Nothing);
    EXPECT_EQ(driveChangeAction(true, msg59, msg59), DriveChangeAction::RerunStartup);
    EXPECT_EQ(driveChangeAction(true, QString(), msg59), DriveChangeAction::RerunStartup);
}

TEST(DriveWatchTest, AFolderWithGamesAsFilesCountsAsAWbfsDrive)
{
    testsupport::TempFolder root;
    const std::filesystem::path top = root.path();
    std::filesystem::create_directories(top / "upper/WBFS");
    std::filesystem::create_directories(top / "plain/games");
    std::filesystem::create_directories(top / "filed");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // checks.
    std::ofstream(top / "filed/wbfs") << "a file, not a folder";
    const struct {
        std::string path;
        bool holds;
    } cases[] = {
        {(top / "upper").string(), true},        // a wbfs folder in any case
        {(top / "upper/WBFS").string(), true},   // the wbfs folder itself
        {(top / "upper/WBFS/").string(), true},
        {(top / "plain").string(), false},
        {(top / "filed").string(), false},       // a file named wbfs is no folder of games
        {(top / "missing").string(), false},
        {"", false},
    };
    // The path ending in a slash matters because std::filesystem gives it an empty file name.
    for (const auto& c : cases) EXPECT_EQ(kestrom::holdsGameFolder(c.path), c.holds) << c.path;
}
