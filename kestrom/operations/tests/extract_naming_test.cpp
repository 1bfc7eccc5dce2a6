/*
 * Checks the names an image extraction uses, from the title on screen to the file left on disk. A
 * title gives a proposed file name, the chosen path gives a second path without blanks for the
 * command-line tool, and finishExtract then moves the tool's file to the chosen path or reports
 * why that did not happen. The file tests work in a temporary folder, and one of them needs the
 * real wwt program. The last test covers the separate question asked before a drive is formatted.
 */
#include "kestrom/operations/ExtractNaming.h"

#include "WbfsImage.h"
#include "testsupport/Files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using kestrom::ExtractKind;
using kestrom::ExtractOutcome;

using testsupport::readFile;
using testsupport::writeFile;

TEST(ExtractNaming, ProposedNames)
{
    // The rows cover dropped punctuation, outer blanks, a leading number and capitals. Removing
    // the slash in the last row leaves the blanks on both its sides, hence two blanks before
    // Princess.
    const struct { const char* screenName; ExtractKind kind; const char* name; } cases[] = {
        {"super mario: the game!", ExtractKind::Iso, "Super Mario The Game.iso"},
        {"   Wii Sports                        ", ExtractKind::Ciso, "Wii Sports.ciso"},
        {"2010 Winter Games", ExtractKind::Iso, "Winter Games.iso"},
        {"Zelda (Twilight) / Princess", ExtractKind::Ciso, "Zelda twilight  Princess.ciso"},  // "(" does not start a word,
    };
    for (const auto& c : cases)
        EXPECT_EQ(kestrom::proposedExtractName(QString::fromLatin1(c.screenName), c.kind), QString::fromLatin1(c.name))
            << c.screenName;
    EXPECT_EQ(kestrom::extractCommandWord(ExtractKind::Iso), QStringLiteral("extract"));
    EXPECT_EQ(kestrom::extractCommandWord(ExtractKind::Ciso), QStringLiteral("extractciso"));
    EXPECT_EQ(kestrom::extractFilter(ExtractKind::Ciso), QStringLiteral("CISO|*.ciso"));
    EXPECT_EQ(kestrom::extractDefaultExtension(ExtractKind::Iso), QStringLiteral("iso"));
}

// Folder names are converted as well as the file name, so the result can point into a folder that
// does not exist. A path without blanks comes back unchanged.
TEST(ExtractNaming, ToolPathReplacesEveryBlank)
{
    EXPECT_EQ(kestrom::extractToolPath(QStringLiteral("/home/u/My Games/Wii Sports.iso")),
              QStringLiteral("/home/u/My_Games/Wii_Sports.iso"));
    EXPECT_EQ(kestrom::extractToolPath(QStringLiteral("/home/u/plain.iso")), QStringLiteral("/home/u/plain.iso"));
}

// A real extraction with wwt to the underscore path, then the final rename to the chosen name.
TEST(ExtractNaming, UnderscoreRoundTrip)
{
    kestrom::test::WbfsImage image;
    ASSERT_TRUE(image.valid());
    ASSERT_TRUE(image.addDisc(QStringLiteral("RXTA01"), "Extract Me"));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    const QString chosen = dir.filePath(QStringLiteral("Extract Me.iso"));
    const QString toolPath = kestrom::extractToolPath(chosen);
    // The argument RXTA01=path picks the disc by its ID and names the output file, so the tool
    // never sees a blank from the chosen name.
    ASSERT_EQ(kestrom::test::runProgram(QStringLiteral("wwt"),
                                        {QStringLiteral("EXTRACT"), QStringLiteral("-q"), QStringLiteral("--part"),
                                         image.path(), QStringLiteral("--raw"), QStringLiteral("--iso"),
                                         QStringLiteral("RXTA01=") + toolPath}),
              0);
    // Read before finishExtract moves the file, to compare with the contents under the final name.
    const QByteArray extracted = readFile(toolPath);
    ASSERT_TRUE(extracted.startsWith("RXTA01"));

    EXPECT_EQ(kestrom::finishExtract(QStringLiteral("100% done\r\n"), toolPath, chosen), ExtractOutcome::Done);
    EXPECT_FALSE(QFile::exists(toolPath));
    EXPECT_EQ(readFile(chosen), extracted);
}

TEST(ExtractNaming, FinalNameTakenKeepsBothFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString chosen = dir.filePath(QStringLiteral("My Game.iso"));
    const QString toolPath = kestrom::extractToolPath(chosen);
    ASSERT_TRUE(writeFile(chosen, "the user's older file"));
    ASSERT_TRUE(writeFile(toolPath, "the new image"));

    // Both names exist here. The chosen file must not be overwritten, so the new image stays under
    // the tool's name.
    const ExtractOutcome outcome = kestrom::finishExtract(QString(), toolPath, chosen);
    EXPECT_EQ(outcome, ExtractOutcome::KeptToolName);
    EXPECT_EQ(readFile(chosen), QByteArray("the user's older file"));
    EXPECT_EQ(readFile(toolPath), QByteArray("the new image"));
    const QString note = kestrom::extractOutcomeNote(outcome, toolPath, chosen);
    EXPECT_TRUE(note.contains(toolPath));
    EXPECT_TRUE(note.contains(chosen));
    EXPECT_TRUE(kestrom::extractOutcomeNote(ExtractOutcome::Done, toolPath, chosen).isEmpty());
}

TEST(ExtractNaming, OutcomesTable)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString plain = dir.filePath(QStringLiteral("plain.iso"));
    ASSERT_TRUE(writeFile(plain, "image"));

    // The tool could not create its file: a folder with a blank does not exist in underscore form.
    const QString chosenInBlankFolder = dir.filePath(QStringLiteral("My Folder/Game.iso"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("My Folder")));
    // No file at the tool path plus this message in the output gives WriteFailed; the next check
    // has neither file nor output, which gives NoImage.
    EXPECT_EQ(kestrom::finishExtract(QStringLiteral("wbfs_win: unable to open disc file\r\n"),
                                     kestrom::extractToolPath(chosenInBlankFolder), chosenInBlankFolder),
              ExtractOutcome::WriteFailed);
    EXPECT_EQ(kestrom::finishExtract(QString(), dir.filePath(QStringLiteral("none_here.iso")),
                                     dir.filePath(QStringLiteral("none here.iso"))),
              ExtractOutcome::NoImage);
    // With no blank to replace, both paths are the same file. That must count as done, not as a
    // name already taken.
    EXPECT_EQ(kestrom::finishExtract(QString(), plain, plain), ExtractOutcome::Done);
    EXPECT_EQ(readFile(plain), QByteArray("image"));
}

TEST(ExtractNaming, FormatQuestionAndRoot)
{
    // Rows on the drive decide first: 5 rows on a fixed drive still give NotEmpty, and
    // NotRemovable needs 0 rows.
    const struct { int rows; bool removable; kestrom::FormatQuestion question; } cases[] = {
        {0, true, kestrom::FormatQuestion::None},
        {0, false, kestrom::FormatQuestion::NotRemovable},
        {1, true, kestrom::FormatQuestion::NotEmpty},
        {5, false, kestrom::FormatQuestion::NotEmpty},
    };
    for (const auto& c : cases) EXPECT_EQ(kestrom::formatQuestion(c.rows, c.removable), c.question) << c.rows;
    EXPECT_EQ(kestrom::formatRootText(QStringLiteral("g: [WII]")), QStringLiteral("G:\\"));
}
