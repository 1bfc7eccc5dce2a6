// Kills the tool at many moments of an add and a remove and checks that the partition never
// has a game pointing at a free or shared block.
#include "wbfs/tests/WbfsTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace wbfs::test;

namespace {

constexpr std::uint64_t MiB = 1024 * 1024;

// Starts the tool and kills it after it has written `bytes` bytes of output, or when it ends.
// Killing at output positions (not times) spreads the kills over the run without timing.
void runAndKillAfterOutput(const std::vector<std::string>& args, std::size_t bytes)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<std::string> argv{toolPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> raw;
    for (auto& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, raw[0], &actions, nullptr, raw.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::size_t seen = 0;
    char c;
    while (seen < bytes && ::read(fds[0], &c, 1) == 1) ++seen;
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(fds[0]);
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
    TempDir dir;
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
    EXPECT_TRUE(fileMatchesPadded(dir.path("keep.out"), readFile(dir.path("keep.iso"))));
}
