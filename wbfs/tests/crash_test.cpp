// Kills the tool in the middle of an add and checks that the partition has no game pointing at
// a free or shared block, as our check and wwt see it, and that check repair frees what the kill
// leaked. Every moment between the writes of add, remove, format and repair is covered in
// process by the replay of their writes (write_order_test.cpp); this is the same from outside.
#include "testsupport/Files.h"
#include "testsupport/Programs.h"
#include "testsupport/TempFolder.h"
#include "testsupport/WiiDisc.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

constexpr std::uint64_t MiB = 1024 * 1024;

// Starts the tool and kills it once its output holds `text`, or when it ends. Waiting for output
// (not for a time) puts the kill at the same stage of the run on every machine.
void runAndKillAfterOutput(const std::vector<std::string>& args, const std::string& text)
{
    std::vector<std::string> argv{builtTool().toStdString()};
    argv.insert(argv.end(), args.begin(), args.end());
    runProgramKilledAt(argv, text);
}

void expectNoGameOnFreeOrSharedBlocks(const std::string& image, const std::string& when)
{
    const RunResult ours = runTool({image, "check"});
    EXPECT_EQ(ours.output.find("points at free"), std::string::npos) << when << ours.output;
    EXPECT_EQ(ours.output.find("used twice"), std::string::npos) << when << ours.output;
    EXPECT_EQ(ours.output.find("past the end"), std::string::npos) << when << ours.output;
    const RunResult peer = runWwt({"CHECK", "--part", image});
    EXPECT_EQ(peer.output.find("marked as free"), std::string::npos) << when << peer.output;
    EXPECT_EQ(peer.output.find("multiple used"), std::string::npos) << when << peer.output;
    EXPECT_EQ(peer.output.find("invalid"), std::string::npos) << when << peer.output;
}

} // namespace

TEST(WbfsCrash, KillDuringAnAddLeavesNoGameOnFreeOrSharedBlocks)
{
    TempFolder dir;
    const std::string image = dir.path("k.img");
    makeSparseFile(image, 256 * MiB);
    ASSERT_EQ(runTool({image, "init"}).exitCode, 0);
    makeDisc(dir.path("keep.iso"), "RZKA01", "Keep", 6 * MiB, {{0x100, 6 * MiB}}, 3);
    makeDisc(dir.path("big.iso"), "RZKB01", "Killed", 60 * MiB, {{0x100, 60 * MiB}}, 4);
    ASSERT_EQ(runTool({image, "add", dir.path("keep.iso")}).exitCode, 0);
    // Killed at its first progress report, while the data is copied (or later).
    runAndKillAfterOutput({image, "add", dir.path("big.iso")}, "% copied");
    expectNoGameOnFreeOrSharedBlocks(image, "killed add: ");
    // What the kill leaves leaked, the repair frees: wwt then finds nothing at all.
    const RunResult repair = runTool({image, "check", "repair"});
    EXPECT_EQ(repair.exitCode, 0) << repair.output;
    const RunResult peer = runWwt({"CHECK", "--part", image});
    EXPECT_EQ(peer.exitCode, 0) << peer.output;
    // The disc kept from the start is intact, and the killed one can be added again.
    ASSERT_EQ(runTool({image, "extract", "RZKA01", dir.path("keep.out")}).exitCode, 0);
    EXPECT_TRUE(fileMatchesPadded(dir.path("keep.out"), readBytes(dir.path("keep.iso"))));
    (void)runTool({image, "remove", "RZKB01"});
    const RunResult again = runTool({image, "add", dir.path("big.iso")});
    EXPECT_EQ(again.exitCode, 0) << again.output;
}
