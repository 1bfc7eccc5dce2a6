// Reading how much space the tool's repair gave back, from what the real tool prints.
#include "kestrom/operations/StopRepair.h"
#include "testsupport/Programs.h"
#include "testsupport/WiiDisc.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using kestrom::freedSpaceOf;

TEST(StopRepair, TheFreedSpaceComesFromTheRepairLine)
{
    struct Case {
        const char* output;
        const char* freed;
    };
    // The result is the text between the brackets. A repair that freed nothing still gives
    // "0.00G"; an empty result means that no such line was found. In the fourth case the phrase
    // stands inside an error line, so it does not count.
    const Case cases[] = {
        {"freed 4092 blocks (7.99G)\r\nno errors found\r\n", "7.99G"},
        {"the free table agrees with the games: nothing to repair\r\nfreed 0 blocks (0.00G)\r\n", "0.00G"},
        {"could not open x: no such drive\r\n", ""},
        {"error: block 3 freed 2 blocks (1.00G) is not a line of the repair\r\n", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(freedSpaceOf(QString::fromLatin1(c.output)), QString::fromLatin1(c.freed)) << c.output;
}

TEST(StopRepair, TheRealToolsRepairOfALeakedGameIsRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString image = dir.filePath(QStringLiteral("p.img"));
    const QString disc = dir.filePath(QStringLiteral("g.iso"));
    {
        QFile file(image);
        // resize() gives the image its full length of 64 MiB without writing the data. The inner
        // block closes the file before the tool opens it.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(64 << 20));
    }
    ASSERT_TRUE(testsupport::writeDisc(disc, QStringLiteral("KTLK01"), "Leaked", 6));
    const QString tool = testsupport::builtTool();
    ASSERT_EQ(testsupport::runProgram(tool, {image, QStringLiteral("init")}), 0);
    ASSERT_EQ(testsupport::runProgram(tool, {image, QStringLiteral("add"), disc}), 0);
    {
        // The slot byte cleared with the blocks still marked used: what a killed remove leaves.
        QFile file(image);
        // The length has to be given: without it, write() would take "\0" as an empty string and
        // write nothing.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite) && file.seek(12) && file.write("\0", 1) == 1);
    }
    QString output;
    ASSERT_EQ(testsupport::runProgram(tool, {image, QStringLiteral("check"), QStringLiteral("repair")}, &output), 0);
    // The block count is left out of the check; what matters is that the real tool's wording is
    // still understood.
    EXPECT_EQ(freedSpaceOf(output), QStringLiteral("0.01G")) << output.toStdString();
}
