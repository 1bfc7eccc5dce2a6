// Kills the tool at many moments of an add and a remove and checks that the partition never
// has a game pointing at a free or shared block.
#include "testsupport/Files.h"
#include "testsupport/Programs.h"
#include "testsupport/TempFolder.h"
#include "testsupport/WiiDisc.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

constexpr std::uint64_t MiB = 1024 * 1024;

// Starts the tool and kills it after it has written `bytes` bytes of output, or when it ends.
// Killing at output positions (not times) spreads the kills over the run without timing.
void runAndKillAfterOutput(const std::vector<std::string>& args, std::size_t bytes)
{
    std::vector<std::string> argv{builtTool().toStdString()};
    argv.insert(argv.end(), args.begin(), args.end());
    runProgramKilledAfter(argv, bytes);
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

TEST(WbfsCrash, KillDuringAddOrRemoveNeverLeavesAGameOnFreeOrSharedBlocks)
{
    TempFolder dir;
    const std::string image = dir.path("k.img");
    makeSparseFile(image, 256 * MiB);
    ASSERT_EQ(runTool({image, "init"}).exitCode, 0);
    makeDisc(dir.path("keep.iso"), "RZKA01", "Keep", 6 * MiB, {{0x100, 6 * MiB}}, 3);
    makeDisc(dir.path("big.iso"), "RZKB01", "Killed", 60 * MiB, {{0x100, 60 * MiB}}, 4);
    ASSERT_EQ(runTool({image, "add", dir.path("keep.iso")}).exitCode, 0);
    // The output of an add is a few dozen bytes; kill after every few of them, and at the end.
    for (std::size_t cut : {0u, 1u, 10u, 20u, 30u, 40u, 60u, 80u, 100u, 200u, 400u}) {
        runAndKillAfterOutput({image, "add", dir.path("big.iso")}, cut);
        expectNoGameOnFreeOrSharedBlocks(image, "add cut " + std::to_string(cut) + ": ");
        runAndKillAfterOutput({image, "remove", "RZKB01"}, cut / 20);
        expectNoGameOnFreeOrSharedBlocks(image, "remove cut " + std::to_string(cut) + ": ");
        // What a kill leaves leaked, the repair frees: wwt then finds nothing at all.
        const RunResult repair = runTool({image, "check", "repair"});
        EXPECT_EQ(repair.exitCode, 0) << "cut " << cut << ": " << repair.output;
        const RunResult peer = runWwt({"CHECK", "--part", image});
        EXPECT_EQ(peer.exitCode, 0) << "cut " << cut << ": " << peer.output;
        (void)runTool({image, "remove", "RZKB01"});
    }
    // The disc kept from the start is intact.
    ASSERT_EQ(runTool({image, "extract", "RZKA01", dir.path("keep.out")}).exitCode, 0);
    EXPECT_TRUE(fileMatchesPadded(dir.path("keep.out"), readBytes(dir.path("keep.iso"))));
}
