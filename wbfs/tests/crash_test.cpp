// Kills the tool in the middle of an add and checks that the partition has no game pointing at
// a free or shared block, as our check and wwt see it, and that check repair frees what the kill
// leaked. Every moment between the writes of add, remove, format and repair is covered in
// process by the replay of their writes (write_order_test.cpp); this is the same from outside.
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

// Starts the tool and kills it once its output holds `text`, or when it ends. Waiting for output
// (not for a time) puts the kill at the same stage of the run on every machine.
void runAndKillAfterOutput(const std::vector<std::string>& args, const std::string& text)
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
    std::string seen;
    char c;
    while (seen.find(text) == std::string::npos && ::read(fds[0], &c, 1) == 1) seen += c;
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

TEST(WbfsCrash, KillDuringAnAddLeavesNoGameOnFreeOrSharedBlocks)
{
    TempDir dir;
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
    EXPECT_TRUE(fileMatchesPadded(dir.path("keep.out"), readFile(dir.path("keep.iso"))));
    (void)runTool({image, "remove", "RZKB01"});
    const RunResult again = runTool({image, "add", dir.path("big.iso")});
    EXPECT_EQ(again.exitCode, 0) << again.output;
}
