#include "kestrom/tool/ToolVerdicts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace kestrom;

// Which verdicts hold for one output; the letters stand for the functions in the order of
// verdictLetters below.
std::string verdictLetters(const QString& output)
{
    std::string letters;
    letters += driveListEmpty(output) ? 'E' : '-';
    letters += notWbfsDrive(output) ? 'N' : '-';
    letters += noUsableDrive(output) ? 'U' : '-';
    letters += driveFull(output) ? 'F' : '-';
    letters += unableToOpenDiscFile(output) ? 'O' : '-';
    letters += unableToWriteDiscFile(output) ? 'W' : '-';
    letters += toolFailed(output) ? 'X' : '-';
    return letters;
}

// Outputs of wbfs_win runs (progress lines on standard output, the error line on standard error,
// as the runner joins them), each with the verdicts that must hold and none other.
TEST(ToolVerdicts, RealToolOutputs)
{
    struct Case {
        const char* run;
        QString output;
        std::string verdicts;
    };
    const std::vector<Case> cases = {
        {"list, empty partition", "wbfs is empty\r\n", "E------"},
        {"list, games", "RZZA014     Alpha\r\n------------\r\n1 of 215 slots\r\n", "-------"},
        {"list, plain file", "bad magic: not a WBFS partition\r\n", "-NU---X"},
        {"list, missing image", "could not open missing.img: No such file or directory\r\n", "-NU---X"},
        {"list, device in use", "could not open /dev/sdz1: in use by another program\r\n", "-NU---X"},
        {"list, device size", "could not get the size of /dev/sdz1\r\n", "-NU---X"},
        {"list, no drive letter", "Usage: wbfs_win DRIVE COMMAND [ARGUMENTS]\r\n", "--U---X"},
        {"add, done",
         "adding RZZA01 Alpha\r\n100% copied, 1161.5 MiB/s, 0:00 left        \r\nadded RZZA01 to slot 0\r\n", "-------"},
        {"add, drive full",
         "adding RZZB01 Big\r\n20% copied, 2043.8 MiB/s, 0:00 left         \r\nbig.iso: no space left on device\r\n",
         "---F--X"},
        {"add, disc table full", "no space left on device: the disc table is full\r\n", "---F--X"},
        {"extract, done", "extracting RZZA01 Alpha to out.iso\r\n100% copied, 837.4 MiB/s, 0:00 left\r\n", "-------"},
        {"extract, no folder", "unable to open disc file nofolder/out.iso: No such file or directory\r\n", "----O-X"},
        {"extract, disk full",
         "extracting RZZA01 Alpha to small/out.iso\r\n50% copied, 837.4 MiB/s, 0:00 left          \r\n"
         "unable to write disc file small/out.iso: write failed: No space left on device\r\n",
         "-----WX"},
        {"extract, no such game", "disc RZZX99 is not on this partition\r\n", "------X"},
        {"nothing (the tool did not start)", "", "-------"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(verdictLetters(c.output), c.verdicts) << c.run;
}

} // namespace
