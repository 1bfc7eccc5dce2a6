#include "platform/Process.h"

#include "platform/Paths.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool isExecutableFile(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Collects the exit status of a program nobody waits for any more, so that it does not stay a
// zombie. One small thread per abandoned program; it ends with the program.
void reapInBackground(pid_t pid)
{
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

} // namespace

std::vector<std::string> splitCommandLine(std::string_view line)
{
    std::vector<std::string> arguments;
    std::size_t i = 0;
    const std::size_t n = line.size();
    while (true) {
        while (i < n && isBlank(line[i]))
            ++i;
        if (i >= n)
            break;
        std::string argument;
        bool quoted = false;
        while (i < n) {
            const char c = line[i];
            if (!quoted && isBlank(c))
                break;
            if (c == '\\') {
                std::size_t backslashes = 0;
                while (i < n && line[i] == '\\') {
                    ++backslashes;
                    ++i;
                }
                if (i < n && line[i] == '"') {
                    argument.append(backslashes / 2, '\\');
                    if (backslashes % 2 == 1) {
                        argument += '"';
                        ++i;
                    }
                    // An even count leaves the quote to be read as a delimiter below.
                } else {
                    argument.append(backslashes, '\\');
                }
                continue;
            }
            if (c == '"') {
                if (quoted && i + 1 < n && line[i + 1] == '"') {
                    argument += '"';
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            argument += c;
            ++i;
        }
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

std::string quoteArgument(std::string_view argument)
{
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string_view::npos)
        return std::string(argument);
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            out.append(backslashes * 2 + 1, '\\');
            out += '"';
        } else {
            out.append(backslashes, '\\');
            out += c;
        }
        backslashes = 0;
    }
    // Backslashes before the closing quote must not escape it.
    out.append(backslashes * 2, '\\');
    out += '"';
    return out;
}

std::string joinCommandLine(const std::vector<std::string>& arguments)
{
    std::string line;
    for (std::size_t k = 0; k < arguments.size(); ++k) {
        if (k > 0)
            line += ' ';
        line += quoteArgument(arguments[k]);
    }
    return line;
}

std::optional<std::string> resolveProgram(const std::string& name)
{
    if (name.empty())
        return std::nullopt;
    if (name.find('/') != std::string::npos) {
        if (isExecutableFile(name))
            return name;
        return std::nullopt;
    }
    const std::string appFolder = applicationFolder();
    if (!appFolder.empty()) {
        std::string candidate = appFolder;
        if (candidate.back() != '/')
            candidate += '/';
        candidate += name;
        if (isExecutableFile(candidate))
            return candidate;
    }
    const char* pathVariable = std::getenv("PATH");
    const std::string searchPath = pathVariable != nullptr ? pathVariable : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= searchPath.size()) {
        std::size_t end = searchPath.find(':', start);
        if (end == std::string::npos)
            end = searchPath.size();
        const std::string folder = searchPath.substr(start, end - start);
        // An empty entry would mean the current folder, which is not searched.
        if (!folder.empty() && folder.front() == '/') {
            std::string candidate = folder;
            if (candidate.back() != '/')
                candidate += '/';
            candidate += name;
            if (isExecutableFile(candidate))
                return candidate;
        }
        start = end + 1;
    }
    return std::nullopt;
}

Process::~Process()
{
    release();
}

StartResult Process::start(const std::vector<std::string>& arguments, bool captureOutput,
                           const StartSettings& settings)
{
    release();
    status_.reset();
    reaped_ = false;
    if (arguments.empty())
        return {StartFailure::Program, ENOENT};
    const std::optional<std::string> program = resolveProgram(arguments[0]);
    if (!program)
        return {StartFailure::Program, ENOENT};

    int fds[2] = {-1, -1};
    if (captureOutput && ::pipe2(fds, O_CLOEXEC) != 0)
        return {StartFailure::Pipe, errno};

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (captureOutput) {
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    }
    // Nothing else of ours leaks into the program, also descriptors others opened without
    // close-on-exec.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (!settings.workingDirectory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, settings.workingDirectory.c_str());

    sigset_t noSignals;
    sigset_t allSignals;
    sigemptyset(&noSignals);
    sigfillset(&allSignals);
    posix_spawnattr_setsigmask(&attributes, &noSignals);
    posix_spawnattr_setsigdefault(&attributes, &allSignals);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    // Our environment, with the added variables in place of ours of the same name.
    std::vector<char*> envp;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        const std::string_view entry(*e);
        const std::string_view name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const std::string& added : settings.environment)
            replaced = replaced || std::string_view(added).substr(0, added.find('=')) == name;
        if (!replaced)
            envp.push_back(*e);
    }
    for (const std::string& added : settings.environment)
        envp.push_back(const_cast<char*>(added.c_str()));
    envp.push_back(nullptr);

    pid_t pid = -1;
    const int error = ::posix_spawn(&pid, program->c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);

    if (captureOutput)
        ::close(fds[1]);
    if (error != 0) {
        if (captureOutput)
            ::close(fds[0]);
        return {StartFailure::Program, error};
    }
    pid_ = pid;
    outputFd_ = captureOutput ? fds[0] : -1;
    return {};
}

Process::ReadStatus Process::read(std::string& chunk, std::size_t maxBytes, int timeoutMs)
{
    chunk.clear();
    if (outputFd_ < 0)
        return ReadStatus::End;
    if (maxBytes == 0)
        maxBytes = 1;
    pollfd entry{outputFd_, POLLIN, 0};
    const int ready = ::poll(&entry, 1, timeoutMs < 0 ? -1 : timeoutMs);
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
    reaped_ = true;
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
        result = ::waitpid(pid_, &waitStatus, WNOHANG);
    } while (result < 0 && errno == EINTR);
    if (result == pid_) {
        collect(waitStatus);
        return true;
    }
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
    if (::kill(-pid_, SIGKILL) != 0)
        ::kill(pid_, SIGKILL);
}

void Process::release()
{
    closeOutput();
    if (pid_ > 0 && !hasEnded())
        reapInBackground(pid_);
    pid_ = -1;
    reaped_ = false;
}

} // namespace platform
