/*
 * Checks the rules that decide whether selected games may be added, and the texts around an add
 * run. Small builders turn ID and size pairs into item lists with row indexes, and a free-space
 * figure into a status line; the tables then feed these to the functions under test. Sizes go in
 * as text, so the cases cover the parsing as well as the comparison. Only the last test touches
 * the disk, in a temporary folder.
 */
#include "kestrom/operations/AddChecks.h"
#include "kestrom/operations/SizeNumbers.h"
#include "kestrom/drives/DriveList.h"
#include "DriveGames.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using kestrom::optest::driveWith;

// Item 0 is a placeholder, so real items start at 1. rowIndex maps a list row to its item, the way
// the window's rows do.
struct IsoRows {
    kestrom::IsoItemList items{1};
    std::vector<int> rowIndex;
};

// Items of (ID, size text), shown in the given order of rows.
IsoRows rowsOf(const std::vector<std::pair<QString, QString>>& shown)
{
    IsoRows rows;
    for (const auto& [id, size] : shown) {
        kestrom::IsoItem item;
        item.Id = id;
        item.SizeText = size;
        rows.items.push_back(item);
        // The index is taken after the push, so the first pair shown gets 1 and the second 2.
        rows.rowIndex.push_back(static_cast<int>(rows.items.size() - 1));
    }
    return rows;
}

// The total and used figures stay fixed; only the free space at the end varies, and that is the
// figure the cases depend on.
QString statusWithFree(const char* free)
{
    return QStringLiteral("2 Games        Total Space: 20.00G        Used Space: 11.26G        Free Space: ")
           + QString::fromLatin1(free);
}

} // namespace

// Both results are checked for each case: the selection after games already on the drive were
// dropped, and whether the rest is too big. The order matters in the fourth case: dropping RAAA01
// first leaves 4.37 against 5.00 free, while the undropped total of 8.74 would be too big. In the
// case-sensitivity row "raaa01" stays selected although "RAAA01" is on the drive. Without a valid
// ISO list, even 8.74 against 1.00 must not be reported.
TEST(AddChecks, RunChecksTable)
{
    const struct Case {
        const char* name;
        std::vector<std::pair<QString, QString>> rows;
        std::vector<bool> selected;
        QStringList onDrive;
        bool valid;
        const char* free;
        std::vector<bool> expectedSelection;
        bool tooBig;
    } cases[] = {
        {"total equal to the free space passes", {{"RAAA01", "4.37G"}, {"RAAB01", "4.37G"}}, {true, true}, {}, true,
         "8.74G", {true, true}, false},
        {"one hundredth more is too big", {{"RAAA01", "4.37G"}, {"RAAB01", "4.38G"}}, {true, true}, {}, true,
         "8.74G", {true, true}, true},
        {"a single selected game on the drive is kept", {{"RAAA01", "4.37G"}, {"RAAB01", "1.00G"}}, {true, false},
         {"RAAA01"}, true, "8.00G", {true, false}, false},
        {"with two selected, games on the drive are dropped first", {{"RAAA01", "4.37G"}, {"RAAB01", "4.37G"}},
         {true, true}, {"RAAA01"}, true, "5.00G", {false, true}, false},
        {"IDs compare case-sensitively", {{"raaa01", "4.37G"}, {"RAAB01", "1.00G"}}, {true, true}, {"RAAA01"},
         true, "9.00G", {true, true}, false},
        {"no valid ISO list: no deselection, no check", {{"RAAA01", "4.37G"}, {"RAAB01", "4.37G"}}, {true, true},
         {"RAAA01"}, false, "1.00G", {true, true}, false},
        {"archives count as 0", {{"RAAA01", "  RAR"}, {"RAAB01", "1.00G"}}, {true, true}, {}, true, "1.00G",
         {true, true}, false},
        {"nothing selected", {{"RAAA01", "4.37G"}}, {false}, {}, true, "0.00G", {false}, false},
    };
    for (const Case& c : cases) {
        // Names the case in a failure message, since all cases share the same two expectations.
        SCOPED_TRACE(c.name);
        const IsoRows rows = rowsOf(c.rows);
        const auto check = kestrom::addRunChecks(rows.items, rows.rowIndex, c.selected, driveWith(c.onDrive), c.valid,
                                                 statusWithFree(c.free));
        EXPECT_EQ(check.rowSelected, c.expectedSelection);
        EXPECT_EQ(check.tooBig, c.tooBig);
    }
}

// Equality counts as fitting, for one image and for a total: 4.35 twice against 8.70 must pass.
TEST(AddChecks, SingleImageAgainstTheFreeSpace)
{
    EXPECT_TRUE(kestrom::imageFits(QStringLiteral("4.37G"), 4.37));
    EXPECT_FALSE(kestrom::imageFits(QStringLiteral("4.38G"), 4.37));
    // The first four characters of "  RAR" hold no digit, so the archive counts as 0 and fits even
    // a full drive.
    EXPECT_TRUE(kestrom::imageFits(QStringLiteral("  RAR"), 0.0));
    EXPECT_TRUE(kestrom::totalFits(kestrom::selectionTotal(rowsOf({{"A", "4.35G"}, {"B", "4.35G"}}).items, {1, 2},
                                                           {true, true}),
                                   8.70));
}

TEST(AddChecks, SelectionTotalText)
{
    const IsoRows rows = rowsOf({{"RAAA01", "4.37G"}, {"RAAB01", "4.37G"}, {"RAAC01", "4.37G"}, {"RAAD01", "1.20G"}});
    EXPECT_EQ(kestrom::selectionTotalText(kestrom::selectionTotal(rows.items, rows.rowIndex, {true, true, false, false})),
              QStringLiteral(" 8.74G"));
    // The third row is skipped: 4.37 + 4.37 + 1.20 gives 9.94.
    EXPECT_EQ(kestrom::selectionTotalText(kestrom::selectionTotal(rows.items, rows.rowIndex, {true, true, false, true})),
              QStringLiteral(" 9.94G"));
    // An empty selection is shorter than the row list and must count as nothing selected.
    EXPECT_EQ(kestrom::selectionTotalText(kestrom::selectionTotal(rows.items, rows.rowIndex, {})), QStringLiteral(" 0G"));

    // 1234.567 uses all seven significant digits, and 100 must keep its zeros because they stand
    // before the point.
    const struct { float value; const char* text; } numbers[] = {
        {8.74f, " 8.74"}, {0.5f, " .5"}, {0.0f, " 0"}, {13.11f, " 13.11"}, {100.0f, " 100"}, {-1.5f, "-1.5"},
        {-0.25f, "-.25"}, {1234.567f, " 1234.567"},
    };
    for (const auto& n : numbers) EXPECT_EQ(kestrom::singleToText(n.value), QString::fromLatin1(n.text)) << n.text;
}

// What follows the number is ignored, be it a unit, a line end or a second point. A text that
// starts with a letter gives 0 even if a digit comes later, as in "G4".
TEST(AddChecks, NumbersReadFromTexts)
{
    const struct { const char* text; double value; } cases[] = {
        {"4.37G", 4.37}, {"  12.5 GB", 12.5}, {"465.76G\r\n", 465.76}, {"  RAR", 0.0}, {"", 0.0}, {"-1.5", -1.5},
        {".5G", 0.5}, {"1.2.3", 1.2}, {"G4", 0.0},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(kestrom::leadingDecimal(QString::fromLatin1(c.text)), c.value) << c.text;
    EXPECT_DOUBLE_EQ(kestrom::sizeTextGb(QStringLiteral("4.37G")), 4.37);
    // A status line that carries no free space reads as 0.
    EXPECT_DOUBLE_EQ(kestrom::freeSpaceFromStatus(QStringLiteral("Drive has no WBFS Format")), 0.0);
    EXPECT_DOUBLE_EQ(kestrom::freeSpaceFromStatus(statusWithFree("8.74G")), 8.74);
}

// The two sizes are one byte apart and pin the limit: exactly 4699979776 bytes are enough, one
// less is not.
TEST(AddChecks, UnpackSpaceAndCommandWords)
{
    EXPECT_TRUE(kestrom::enoughSpaceToUnpack(4699979776ULL));
    EXPECT_FALSE(kestrom::enoughSpaceToUnpack(4699979775ULL));

    // Archives get "add" whatever the flag says, and their extension matches in either letter
    // case. For other images the flag decides: "add" when it is set, "addall" when not.
    const struct { const char* path; bool onlyGame; const char* word; } cases[] = {
        {"/g/a.iso", true, "add"}, {"/g/a.iso", false, "addall"}, {"/g/a.ciso", false, "addall"},
        {"/g/a.rar", false, "add"}, {"/g/A.RAR", false, "add"}, {"/g/a.rar", true, "add"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kestrom::addCommandWord(QString::fromLatin1(c.path), c.onlyGame), QString::fromLatin1(c.word)) << c.path;
    EXPECT_EQ(kestrom::currentGameNameOf(QStringLiteral("/home/u/My Games/Some Game.iso")), QStringLiteral("Some Game.iso"));
    EXPECT_EQ(kestrom::currentGameNameOf(QStringLiteral("plain.iso")), QStringLiteral("plain.iso"));
}

TEST(AddChecks, AddTimeFile)
{
    const QTime start(9, 5, 7);
    const QTime end(10, 0, 59);
    const QByteArray report = kestrom::addTimeReport(3, start, end);
    const QList<QByteArray> lines = report.split('\n');
    // Three lines each end in CR LF, so splitting at LF leaves a fourth, empty part.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], QByteArray(" 3 \r"));
    EXPECT_TRUE(lines[1].endsWith('\r'));
    // Only minutes and seconds are looked for; the hour is left unchecked.
    EXPECT_TRUE(lines[1].contains("05") && lines[1].contains("07")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].contains("59")) << lines[2].toStdString();
    EXPECT_TRUE(lines[3].isEmpty());
    EXPECT_FALSE(report.contains("2024"));  // time only

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile old(dir.filePath(QStringLiteral("AddTime.txt")));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // This text is longer than a report, so leftovers would show up in the comparison below if the
    // file were overwritten without being truncated.
    old.write("an older and much longer report that must be replaced entirely\r\n");
    old.close();
    ASSERT_TRUE(kestrom::writeAddTime(dir.path(), 0, start, end));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), kestrom::addTimeReport(0, start, end));
    // A folder that does not exist must be reported as false, not created.
    EXPECT_FALSE(kestrom::writeAddTime(dir.filePath(QStringLiteral("no/such/folder")), 0, start, end));
}
