/*
 * Runs real programs such as sh, sleep and head through Process and ShWait, and checks how command
 * lines are split and programs are found. A list of arguments goes to start, output comes back
 * through read until it stops returning Data, and waitForEnd makes exitStatus available. Tests
 * that start an endless sleep kill it themselves. Several checks look into /proc, so they need
 * Linux.
 */
#include "platform/Process.h"
#include "platform/ShWait.h"
#include "testsupport/TempFolder.h"
#include "testsupport/Waiting.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using platform::Process;
using Strings = std::vector<std::string>;

// Everything the program writes until the pipe ends.
std::string readAll(Process& process)
{
    std::string all;
    std::string chunk;
    while (true) {
        // A time limit of -1 waits for as long as it takes, so a quiet program does not end the
        // loop early.
        const Process::ReadStatus status = process.read(chunk, 256, -1);
        if (status != Process::ReadStatus::Data)
            break;
        all += chunk;
    }
    return all;
}

std::string runAndRead(const Strings& arguments)
{
    Process process;
    EXPECT_TRUE(process.start(arguments).ok()) << arguments[0];
    // Output is drained before waiting for the end. The other way round, a program that fills the
    // pipe would block on its write and never end.
    std::string out = readAll(process);
    process.waitForEnd(-1);
    return out;
}

using testsupport::eventually;
using testsupport::processIsGone;
using testsupport::TempFolder;

struct SplitCase {
    const char* line;
    Strings expected;
};

TEST(CommandLineSplit, FollowsTheWindowsArgumentRules)
{
    // Backslashes are special only in front of a quote. There a pair becomes one backslash, and an
    // odd one left over makes the quote plain text: three and a quote give one backslash and a
    // quote, while two and a quote give one backslash and close the quoted part. Two quotes in a
    // row inside a quoted part stand for one quote. Characters that mean something to a shell are
    // ordinary text.
    const std::vector<SplitCase> cases = {
        {"", {}},
        {"   \t ", {}},
        {"prog", {"prog"}},
        {"prog a b", {"prog", "a", "b"}},
        {"  prog   a\t\tb  ", {"prog", "a", "b"}},
        {"prog \"a b\" c", {"prog", "a b", "c"}},
        {"prog a\"b c\"d", {"prog", "ab cd"}},
        {"prog \"\"", {"prog", ""}},
        {"prog \"\" x", {"prog", "", "x"}},
        {"prog \"a\"\"b\"", {"prog", "a\"b"}},
        {"prog a\\b\\\\c", {"prog", "a\\b\\\\c"}},
        {"prog a\\\"b", {"prog", "a\"b"}},
        {"prog a\\\\\\\"b", {"prog", "a\\\"b"}},
        {"prog \"a\\\\\" b", {"prog", "a\\", "b"}},
        {"prog \"open to the end", {"prog", "open to the end"}},
        {"\"/dir with blank/prog\" x", {"/dir with blank/prog", "x"}},
        {"\"/dir/prog\"x y", {"/dir/progx", "y"}},
        {"c:\\dir\\prog a", {"c:\\dir\\prog", "a"}},
        {"wbfs_win e extract ABCD01 /tmp/My_Game.iso", {"wbfs_win", "e", "extract", "ABCD01", "/tmp/My_Game.iso"}},
        {"prog ;rm -rf $HOME|x&y `id` $(id) >out <in *", {"prog", ";rm", "-rf", "$HOME|x&y", "`id`", "$(id)", ">out", "<in", "*"}},
        {"unrar e -kb -o+ -pse'cr;et test.rar", {"unrar", "e", "-kb", "-o+", "-pse'cr;et", "test.rar"}},
    };
    for (const SplitCase& c : cases)
        EXPECT_EQ(platform::splitCommandLine(c.line), c.expected) << "line: [" << c.line << "]";
}

TEST(CommandLineSplit, QuotedArgumentsComeBackUnchanged)
{
    // These are the arguments that are easily lost on the way. The empty one must be written as a
    // pair of quotes or it would vanish. A backslash in front of an inner quote needs three
    // backslashes in the line, two for itself and one for the quote.
    const Strings arguments = {"/dir \"with\" quotes/prog", "", "plain", "two words", "tab\there", "quote\"inside",
                               "trailing\\", "\\\\", "back\\\"quote", "ends in blank\\ ", "\"",
                               "a;b|c&d$e`f`*?<>", "ümlaut €"};
    const std::string line = platform::joinCommandLine(arguments);
    EXPECT_EQ(platform::splitCommandLine(line), arguments) << line;
    // Arguments without blanks or quotes are written as they are.
    EXPECT_EQ(platform::joinCommandLine({"/app/wbfs_win", "e", "list"}), "/app/wbfs_win e list");
    // A semicolon needs no quotes, because splitCommandLine gives it no meaning.
    EXPECT_EQ(platform::quoteArgument("a;b"), "a;b");
}

TEST(ResolveProgram, FindsExecutableFilesOnly)
{
    const auto sh = platform::resolveProgram("sh");
    ASSERT_TRUE(sh.has_value());
    EXPECT_EQ(sh->front(), '/');
    // A path comes back as it was given, even where /bin/sh is itself a link.
    EXPECT_EQ(platform::resolveProgram("/bin/sh"), std::optional<std::string>("/bin/sh"));
    EXPECT_FALSE(platform::resolveProgram("").has_value());
    EXPECT_FALSE(platform::resolveProgram("no-such-program-kestrom").has_value());
    // A folder usually has its execute bits set, so those bits alone must not make it a program.
    EXPECT_FALSE(platform::resolveProgram("/tmp").has_value());

    TempFolder folder;
    // The same file is tried before and after chmod, so the execute permission is all that changes
    // the answer.
    const std::string plainFile = folder.path() + "/notexec";
    std::ofstream(plainFile) << "#!/bin/sh\necho hi\n";
    EXPECT_FALSE(platform::resolveProgram(plainFile).has_value());
    ::chmod(plainFile.c_str(), 0700);
    EXPECT_TRUE(platform::resolveProgram(plainFile).has_value());
}

TEST(ResolveProgram, DoesNotSearchTheCurrentFolder)
{
    TempFolder folder;
    const std::string planted = folder.path() + "/kestrom-planted-tool";
    std::ofstream(planted) << "#!/bin/sh\necho planted\n";
    ::chmod(planted.c_str(), 0700);
    // The current folder belongs to the whole process and must be set back before the temporary
    // folder goes away. The checks in between use EXPECT, since a failing ASSERT would return
    // before the last line.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    // A bare name is not looked up in the current folder; a name with a slash is taken as a path.
    EXPECT_FALSE(platform::resolveProgram("kestrom-planted-tool").has_value());
    EXPECT_TRUE(platform::resolveProgram("./kestrom-planted-tool").has_value());
    std::filesystem::current_path(previous);
}

TEST(Process, DeliversAtMostTheAskedBytesPerRead)
{
    Process process;
    // 600 bytes fit into the pipe's buffer, so head can end with nobody reading.
    ASSERT_TRUE(process.start({"head", "-c", "600", "/dev/zero"}).ok());
    // Let the single 600-byte write land in the pipe, then read it back in pieces.
    ASSERT_TRUE(process.waitForEnd(-1));
    std::vector<std::size_t> sizes;
    std::string chunk;
    while (process.read(chunk, 256, -1) == Process::ReadStatus::Data)
        sizes.push_back(chunk.size());
    // 600 bytes in reads of at most 256 make 256 + 256 + 88. They stay readable after the program
    // has ended.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{256, 256, 88}));
    EXPECT_EQ(process.exitStatus(), std::optional<int>(0));
}

TEST(Process, JoinsErrorOutputAndGivesNoInput)
{
    // Both outputs share one pipe, which keeps the lines in the order they were written.
    EXPECT_EQ(runAndRead({"sh", "-c", "echo out; echo err >&2; echo out2"}), "out\nerr\nout2\n");
    // Standard input is empty, so a program reading it ends instead of waiting.
    EXPECT_EQ(runAndRead({"sh", "-c", "cat; read line || echo no-input"}), "no-input\n");
}

TEST(Process, PassesShellCharactersAsPlainArguments)
{
    TempFolder folder;
    const std::string target = folder.path() + "/created";
    // printf repeats its format for each further argument, so the output shows one bracketed line
    // per argument and reveals any wrong split. The backslash before the n is not in front of a
    // quote, so it reaches printf unchanged.
    const std::string line = "printf [%s]\\n ;echo $HOME `id` $(id) | & >" + target + " \"two words\" *";
    const Strings arguments = platform::splitCommandLine(line);
    EXPECT_EQ(runAndRead(arguments),
              "[;echo]\n[$HOME]\n[`id`]\n[$(id)]\n[|]\n[&]\n[>" + target + "]\n[two words]\n[*]\n");
    // A shell would have taken the ">" as a redirection and created this file.
    EXPECT_FALSE(std::filesystem::exists(target));
}

TEST(Process, ReportsExitStatusAndSignals)
{
    Process exits;
    ASSERT_TRUE(exits.start({"sh", "-c", "exit 3"}).ok());
    EXPECT_TRUE(exits.waitForEnd(-1));
    EXPECT_EQ(exits.exitStatus(), std::optional<int>(3));

    Process killed;
    ASSERT_TRUE(killed.start({"sleep", "1000"}).ok());
    EXPECT_FALSE(killed.hasEnded());
    // There is no status while the program runs, which differs from a status of 0.
    EXPECT_FALSE(killed.exitStatus().has_value());
    killed.kill();
    EXPECT_TRUE(killed.waitForEnd(-1));
    // An end by signal is reported as 128 plus its number, as shells do: SIGKILL is 9, giving 137.
    EXPECT_EQ(killed.exitStatus(), std::optional<int>(128 + SIGKILL));
}

TEST(Process, ReportsProgramsThatCannotStart)
{
    TempFolder folder;
    const std::string plainFile = folder.path() + "/data.txt";
    std::ofstream(plainFile) << "not a program\n";
    // The names are a missing path, a name not found by searching, a file without execute
    // permission, a folder and an empty string. All of them must give the same failure and leave
    // the object not started.
    for (const std::string& name : {std::string("/no/such/program"), std::string("no-such-program-kestrom"),
                                    plainFile, folder.path(), std::string()}) {
        Process process;
        const platform::StartResult result = process.start({name});
        EXPECT_EQ(result.failure, platform::StartFailure::Program) << name;
        EXPECT_FALSE(process.started());
    }
    Process none;
    EXPECT_EQ(none.start({}).failure, platform::StartFailure::Program);
}

TEST(Process, KillEndsTheWholeProcessGroup)
{
    Process process;
    // The shell prints the number of its background sleep and then waits, so both are alive when
    // the kill comes.
    ASSERT_TRUE(process.start({"sh", "-c", "sleep 1000 & echo $!; wait"}).ok());
    std::string line;
    std::string chunk;
    // The number may arrive in parts, so reading goes on to the line end. readAll would hang here,
    // because the sleeping program keeps the pipe open.
    while (line.find('\n') == std::string::npos &&
           process.read(chunk, 256, -1) == Process::ReadStatus::Data)
        line += chunk;
    const pid_t grandchild = static_cast<pid_t>(std::stol(line));
    ASSERT_GT(grandchild, 0);
    EXPECT_FALSE(processIsGone(grandchild));
    process.kill();
    EXPECT_TRUE(process.waitForEnd(-1));
    // waitForEnd covers the shell only. The sleep is not our child, so its end has to be polled
    // for.
    EXPECT_TRUE(eventually([&] { return processIsGone(grandchild); }));
}

TEST(Process, TimesOutOnSilenceAndEndsWhenOutputCloses)
{
    Process silent;
    ASSERT_TRUE(silent.start({"sleep", "1000"}).ok());
    // The old text shows that a read that times out empties the buffer.
    std::string chunk = "old";
    EXPECT_EQ(silent.read(chunk, 256, 20), Process::ReadStatus::Timeout);
    EXPECT_TRUE(chunk.empty());
    silent.kill();

    // A program that closes its output and keeps running ends the reading, not the program.
    Process closer;
    // Standard output and error lead to the same pipe, so both must be closed before the reader
    // sees its end.
    ASSERT_TRUE(closer.start({"sh", "-c", "echo bye; exec >&- 2>&-; sleep 1000"}).ok());
    EXPECT_EQ(readAll(closer), "bye\n");
    // Reading again after the end gives End again and does not block.
    EXPECT_EQ(closer.read(chunk, 256, -1), Process::ReadStatus::End);
    EXPECT_FALSE(closer.hasEnded());
    closer.kill();
    EXPECT_TRUE(closer.waitForEnd(-1));
}

TEST(Process, InheritsOnlyTheStandardDescriptors)
{
    // A descriptor of ours without close-on-exec must not reach the program.
    const int leaky = ::open("/dev/null", O_RDONLY);
    // Numbers 0 to 2 are taken by the standard streams, so the stray descriptor has to be 3 or
    // higher to prove something.
    ASSERT_GE(leaky, 3);
    // Listing the folder opens a descriptor of the shell's own, which can turn up in the list. It
    // is closed again by the time of the -e check, which drops it.
    const std::string fds = runAndRead({"sh", "-c", "cd /proc/$$/fd && for f in *; do [ -e $f ] && echo $f; done"});
    ::close(leaky);
    EXPECT_EQ(fds, "0\n1\n2\n");
}

TEST(Process, ReleasedProgramsAreCollected)
{
    pid_t pid = -1;
    {
        Process process;
        ASSERT_TRUE(process.start({"sh", "-c", "sleep 0.2"}).ok());
        // The number is kept because the object is gone when the check below needs it.
        pid = process.pid();
        // Going out of scope while it runs hands it to the background reaper.
    }
    // A program that has ended but was not collected still has its /proc entry, so the entry going
    // away proves the collection.
    EXPECT_TRUE(eventually([&] { return !std::filesystem::exists("/proc/" + std::to_string(pid)); }));
}

TEST(ShWait, ReturnsEndedTimedOutOrFailed)
{
    EXPECT_EQ(platform::ShWait("true", 60000, platform::kShowHidden), platform::kWaitEnded);
    // An exit code of 7 still counts as ended: the result tells how the waiting went, not how the
    // program fared.
    EXPECT_EQ(platform::ShWait("sh -c \"exit 7\"", 60000, platform::kShowHidden), platform::kWaitEnded);
    EXPECT_EQ(platform::ShWait("no-such-program-kestrom init", 1000, platform::kShowHidden), platform::kWaitFailed);
    EXPECT_EQ(platform::ShWait("", 1000, platform::kShowHidden), platform::kWaitFailed);
    EXPECT_EQ(platform::kWaitFailed, 0xFFFFFFFFu);
}

TEST(ShWait, LeavesAProgramRunningPastTheTimeOut)
{
    TempFolder folder;
    const std::string pidFile = folder.path() + "/pid";
    // The shell puts its own number in for $$, and exec then turns that same process into sleep,
    // so the file names the program left running.
    const std::string line = "sh -c \"echo $$ > " + pidFile + "; exec sleep 1000\"";
    EXPECT_EQ(platform::ShWait(line, 50, platform::kShowHidden), platform::kWaitTimeout);
    pid_t pid = -1;
    // ShWait gives up after 50 ms, when the file may still be missing or empty. Until a number can
    // be read, pid stays -1 and the polling goes on.
    ASSERT_TRUE(eventually([&] {
        std::ifstream in(pidFile);
        long value = 0;
        if (in >> value)
            pid = static_cast<pid_t>(value);
        return pid > 0;
    }));
    EXPECT_FALSE(processIsGone(pid));
    ::kill(pid, SIGKILL);
    // The entry goes away only if the program is collected, even though ShWait returned long
    // before.
    EXPECT_TRUE(eventually([&] { return !std::filesystem::exists("/proc/" + std::to_string(pid)); }));
}

} // namespace
