// One child program: started directly with posix_spawn, its output read through a pipe, its
// end collected.
#include "platform/Process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

// Collects the exit status of a program nobody waits for any more, so that it does not stay a
// zombie. One small thread per abandoned program; it ends with the program.
void reapInBackground(pid_t pid)
{
    // pid is captured by value, so the thread does not depend on the Process object, which may be
    // gone long before the program ends.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

// The spawn settings of a child: /dev/null as standard input, the output pipe (when captured)
// as standard output and error, no other descriptor of ours, its own process group, default
// signal handling and no blocked signal.
class SpawnSetup {
public:
    // File actions run in the child in the order they are added. The pipe must be copied to 1 and
    // 2 before everything from 3 upwards is closed, since that closes the original descriptor as
    // well.
    SpawnSetup(int outputFd, const std::string& workingDirectory)
    {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        if (outputFd >= 0) {
            posix_spawn_file_actions_adddup2(&actions, outputFd, 1);
            posix_spawn_file_actions_adddup2(&actions, outputFd, 2);
        }
        // Nothing else of ours leaks into the program, also descriptors others opened without
        // close-on-exec.
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        if (!workingDirectory.empty())
            posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());
        sigset_t noSignals;
        sigset_t allSignals;
        sigemptyset(&noSignals);
        sigfillset(&allSignals);
        // A signal mask and ignored signals survive the start of a new program. Without these two
        // settings the child would inherit whatever the calling thread blocks and our process
        // ignores.
        posix_spawnattr_setsigmask(&attributes, &noSignals);
        posix_spawnattr_setsigdefault(&attributes, &allSignals);
        // Group 0 means a new group whose number is the child's own pid; kill() relies on that
        // when it signals -pid_.
        posix_spawnattr_setpgroup(&attributes, 0);
        // The values set above take effect only through these flags; a setting without its flag is
        // ignored.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

// The pointers lead into the strings of arguments, which must stay alive and unchanged until
// posix_spawn has returned. The closing null pointer marks the end of the list.
std::vector<char*> argumentVector(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// Our environment, with the added variables in place of ours of the same name.
std::vector<char*> environmentWith(const std::vector<std::string>& added)
{
    std::vector<char*> envp;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        const std::string_view entry(*e);
        // Names are compared up to the "=", so an added "PATH=/x" replaces our PATH entry but
        // leaves PATHEXT alone. Kept entries point into environ itself, added ones into the
        // caller's strings.
        const std::string_view name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const std::string& variable : added)
            replaced = replaced || std::string_view(variable).substr(0, variable.find('=')) == name;
        if (!replaced)
            envp.push_back(*e);
    }
    for (const std::string& variable : added)
        envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);
    return envp;
}

} // namespace

Process::~Process()
{
    release();
}

StartResult Process::start(const std::vector<std::string>& arguments, bool captureOutput,
                           const StartSettings& settings)
{
    // A program started earlier with this object is let go, not ended, and its pipe is closed. Its
    // status is cleared next, so a failed start cannot show the old one.
    release();
    status_.reset();
    reaped_ = false;
    if (arguments.empty())
        return {StartFailure::Program, ENOENT};
    // Only the file to run is resolved; the program still sees arguments[0] as the caller wrote
    // it.
    const std::optional<std::string> program = resolveProgram(arguments[0]);
    if (!program)
        return {StartFailure::Program, ENOENT};

    int fds[2] = {-1, -1};
    // Close-on-exec keeps both ends out of programs started elsewhere at the same moment. The
    // copies made on 1 and 2 do not carry the flag and stay open in the child.
    if (captureOutput && ::pipe2(fds, O_CLOEXEC) != 0)
        return {StartFailure::Pipe, errno};

    pid_t pid = -1;
    int error = 0;
    {
        const SpawnSetup setup(captureOutput ? fds[1] : -1, settings.workingDirectory);
        std::vector<char*> argv = argumentVector(arguments);
        std::vector<char*> envp = environmentWith(settings.environment);
        // posix_spawn returns its error number directly instead of setting errno.
        error = ::posix_spawn(&pid, program->c_str(), &setup.actions, &setup.attributes, argv.data(), envp.data());
    }
    // Our copy of the writing end has to go: while it is open, the pipe has a writer and read()
    // would never see the end of the output.
    if (captureOutput)
        ::close(fds[1]);
    if (error != 0) {
        if (captureOutput)
            ::close(fds[0]);
        return {StartFailure::Program, error};
    }
    // Stored only after success, so after a failed start there is no child to wait for and no
    // descriptor left to close.
    pid_ = pid;
    outputFd_ = captureOutput ? fds[0] : -1;
    return {};
}

Process::ReadStatus Process::read(std::string& chunk, std::size_t maxBytes, int timeoutMs)
{
    chunk.clear();
    if (outputFd_ < 0)
        return ReadStatus::End;
    // Reading 0 bytes returns 0, which would look like the end of the output.
    if (maxBytes == 0)
        maxBytes = 1;
    pollfd entry{outputFd_, POLLIN, 0};
    const int ready = ::poll(&entry, 1, timeoutMs < 0 ? -1 : timeoutMs);
    // A signal that interrupts the wait also counts as Timeout, even when timeoutMs is negative,
    // so callers must be ready to call again.
    if (ready == 0 || (ready < 0 && errno == EINTR))
        return ReadStatus::Timeout;
    if (ready < 0)
        return ReadStatus::Failed;
    chunk.resize(maxBytes);
    ssize_t got = -1;
    do {
        got = ::read(outputFd_, chunk.data(), maxBytes);
    } while (got < 0 && errno == EINTR);
    if (got > 0) {
        chunk.resize(static_cast<std::size_t>(got));
        return ReadStatus::Data;
    }
    chunk.clear();
    if (got == 0)
        return ReadStatus::End;
    return errno == EAGAIN ? ReadStatus::Timeout : ReadStatus::Failed;
}

void Process::closeOutput()
{
    if (outputFd_ >= 0) {
        ::close(outputFd_);
        outputFd_ = -1;
    }
}

void Process::collect(int waitStatus)
{
    // From here on the pid may be given to another program, so neither waitpid nor kill may use it
    // again; hasEnded() and kill() test this flag first.
    reaped_ = true;
    // Exit code 3 is stored as 3; an end by SIGKILL, signal 9, is stored as 128 + 9 = 137.
    if (WIFEXITED(waitStatus))
        status_ = WEXITSTATUS(waitStatus);
    else if (WIFSIGNALED(waitStatus))
        status_ = 128 + WTERMSIG(waitStatus);
}

bool Process::hasEnded()
{
    if (pid_ <= 0 || reaped_)
        return true;
    int waitStatus = 0;
    pid_t result = -1;
    do {
        // WNOHANG makes waitpid return 0 while the child still runs, which falls through to the
        // false at the end.
        result = ::waitpid(pid_, &waitStatus, WNOHANG);
    } while (result < 0 && errno == EINTR);
    if (result == pid_) {
        collect(waitStatus);
        return true;
    }
    // No exit code can be had in this case, so exitStatus() stays nullopt although the program has
    // ended.
    if (result < 0) {
        // Someone else collected it (SIGCHLD ignored, for example): it has ended all the same.
        reaped_ = true;
        return true;
    }
    return false;
}

bool Process::waitForEnd(int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    while (!hasEnded()) {
        const auto now = Clock::now();
        if (timeoutMs >= 0 && now >= deadline)
            return false;
        auto pause = std::chrono::milliseconds(5);
        if (timeoutMs >= 0) {
            // The cast drops fractions: with 2.6 ms left it gives 2, and the added millisecond
            // makes the pause 3 ms. The loop thus wakes past the deadline, looks at the program
            // once more and then gives up, without spinning on pauses of 0.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
            if (left < pause)
                pause = left + std::chrono::milliseconds(1);
        }
        std::this_thread::sleep_for(pause);
    }
    return true;
}

void Process::kill()
{
    if (pid_ <= 0 || reaped_)
        return;
    // The negative number addresses the whole group; when that fails, the child alone is
    // signalled.
    if (::kill(-pid_, SIGKILL) != 0)
        ::kill(pid_, SIGKILL);
}

void Process::release()
{
    closeOutput();
    // hasEnded() collects a program that is already over, so a thread is needed only for one still
    // running. A status collected here stays readable through exitStatus() until the next start.
    if (pid_ > 0 && !hasEnded())
        reapInBackground(pid_);
    pid_ = -1;
    reaped_ = false;
}

} // namespace platform
