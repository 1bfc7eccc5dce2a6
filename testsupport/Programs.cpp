/*
 * Starts child programs for tests and gathers their exit code and output. The public functions
 * differ only in how they build argv and what output they want; run() does the work for them. It
 * spawns the child, lets collect() drain the pipe, kills the child if collecting was cut short,
 * then has reap() wait for it. Draining comes before waiting because a child blocked on a full
 * pipe would never exit.
 */
#include "testsupport/Programs.h"

#include <QFile>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace testsupport {
namespace {

using Clock = std::chrono::steady_clock;
// One deadline made from this covers both collecting the output and waiting for the exit, not two
// minutes for each.
constexpr auto kBound = std::chrono::minutes(2);

int msLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Never negative, because poll() takes a negative timeout as waiting without end.
    return left > 0 ? static_cast<int>(left) : 0;
}

// Collects what the program writes to fd until it closes it, its output holds until (when
// given) or the deadline passes; false at until or the deadline.
bool collect(int fd, Clock::time_point deadline, const std::string* until, std::string& output)
{
    char buffer[4096];
    for (;;) {
        pollfd waiting{fd, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, msLeft(deadline));
        if (ready == 0)
            return false;
        if (ready < 0)
            continue;  // a signal; poll again
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        // Zero is end of file, reached when the last holder of the write end closes it. That may
        // be a background process the program left behind, which is what Discarded avoids.
        if (got <= 0)
            return true;
        // The search goes back by the length of until, since the text may be split between two
        // reads: with 10 bytes held and a text of 5, it starts at byte 5. Earlier bytes were
        // already searched.
        const std::size_t from = output.size() - std::min(output.size(), until != nullptr ? until->size() : 0);
        output.append(buffer, static_cast<std::size_t>(got));
        if (until != nullptr && output.find(*until, from) != std::string::npos)
            return false;
    }
}

// The exit code, or -1 when the program crashed or is still running at the deadline (then it
// is killed).
int reap(pid_t pid, Clock::time_point deadline)
{
    int status = 0;
    pid_t done = 0;
    // waitpid is tried before the clock is looked at, so a program that has already ended gives
    // its exit code even when the deadline has passed.
    while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 && msLeft(deadline) > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (done == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return -1;
    }
    // A program ended by a signal has no exit code; this also gives -1 for one that run() killed.
    return done == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The one runner: argv as bytes, found on PATH, no shell, input from /dev/null. A program whose
// output comes to hold killAt (when given) is killed there.
RunResult run(const std::vector<std::string>& argv, ProgramOutput which, const std::string* killAt = nullptr)
{
    RunResult result;
    if (argv.empty())
        return result;
    int pipeFds[2] = {-1, -1};
    // Close-on-exec keeps the child from inheriting the pipe's own descriptors; the copies that
    // dup2 makes on 1 and 2 do stay open in it.
    if (which != ProgramOutput::Discarded && ::pipe2(pipeFds, O_CLOEXEC) != 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (which == ProgramOutput::Discarded) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    } else {
        // The actions run in the child in the order added. Merged puts 1 and 2 on the same pipe,
        // so both streams arrive in the order they were written.
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        if (which == ProgramOutput::Merged)
            posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
        else
            posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    std::vector<char*> args;
    // args only points into the strings of argv, which outlive the spawn call.
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (pipeFds[1] >= 0)
        ::close(pipeFds[1]);
    const Clock::time_point deadline = Clock::now() + kBound;
    const bool ended = spawned == 0 && pipeFds[0] >= 0 ? collect(pipeFds[0], deadline, killAt, result.output)
                                                       : true;
    // Collecting was cut short by the deadline or by killAt, so the child may still be running.
    if (spawned == 0 && !ended)
        ::kill(pid, SIGKILL);
    if (pipeFds[0] >= 0)
        ::close(pipeFds[0]);
    if (spawned != 0) {
        // exitCode keeps its initial -1 here.
        result.output = "could not start " + argv.front();
        return result;
    }
    result.exitCode = reap(pid, deadline);
    return result;
}

} // namespace

int runProgram(const QString& program, const QStringList& arguments, QString* output, ProgramOutput which)
{
    // encodeName gives the bytes that Qt uses for file names, so a path reaches the program as
    // QFile would open it.
    std::vector<std::string> argv{QFile::encodeName(program).toStdString()};
    for (const QString& a : arguments)
        argv.push_back(QFile::encodeName(a).toStdString());
    const RunResult result = run(argv, which);
    if (output != nullptr)
        *output = QString::fromUtf8(result.output.data(), static_cast<qsizetype>(result.output.size()));
    return result.exitCode;
}

QString builtTool()
{
    return QStringLiteral(KESTROM_APP_DIR "/wbfs_win");
}

RunResult runProgram(const std::vector<std::string>& argv)
{
    return run(argv, ProgramOutput::Merged);
}

RunResult runProgramKilledAt(const std::vector<std::string>& argv, const std::string& text)
{
    return run(argv, ProgramOutput::Merged, &text);
}

RunResult runTool(const std::vector<std::string>& args)
{
    std::vector<std::string> argv{builtTool().toStdString()};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProgram(argv);
}

RunResult runWwt(const std::vector<std::string>& args)
{
    std::vector<std::string> argv{"wwt", "-q"};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProgram(argv);
}

} // namespace testsupport
