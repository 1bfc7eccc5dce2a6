#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace platform {

// Command lines. A command line is one text that names a program and its arguments; it is split
// into arguments the way the Windows command-line parser does, so that the same texts work on
// both systems, and the program is started directly, never through a shell:
//   - blanks and tabs separate arguments;
//   - a double-quoted run stays part of one argument, blanks included;
//   - inside a quoted run, two double quotes give one literal double quote;
//   - 2n backslashes before a double quote give n backslashes and the quote opens or closes a
//     quoted run; 2n+1 backslashes before it give n backslashes and a literal double quote;
//   - backslashes anywhere else are literal, so paths written with backslashes keep them.
// The program name follows the same rules as the other arguments, so that any path, also one
// holding blanks or quotes, can be written with quoteArgument.
// Characters such as ; | & $ ` < > * are plain characters of their argument.
std::vector<std::string> splitCommandLine(std::string_view commandLine);

// The argument written so that splitCommandLine gives it back unchanged: as it is when it is not
// empty and holds no blank, tab or double quote, else enclosed in double quotes with quotes and
// the backslashes before them escaped.
std::string quoteArgument(std::string_view argument);

// The arguments quoted and joined with one blank each.
std::string joinCommandLine(const std::vector<std::string>& arguments);

// The program file a program name stands for: a name holding "/" as it is; a bare name is looked
// for first in the application folder (the folder of the running program), then in the folders
// of PATH. The current folder is not searched. nullopt when no executable file is found.
std::optional<std::string> resolveProgram(const std::string& name);

// Why a start failed.
enum class StartFailure {
    None,
    Pipe,    // the output pipe could not be made (errorCode holds errno)
    Program, // the program is missing, not executable or could not be started
};

// What a program gets beyond its arguments: variables added to (or replacing those of) our
// environment, as "NAME=value", and the folder it starts in (empty: ours). The environment of a
// process is readable only by its own user and root, unlike its command line.
struct StartSettings {
    std::vector<std::string> environment;
    std::string workingDirectory;
};

struct StartResult {
    StartFailure failure = StartFailure::None;
    int errorCode = 0;
    bool ok() const { return failure == StartFailure::None; }
};

// One child program. It runs in a process group of its own, gets /dev/null as standard input and
// inherits no open file of ours apart from the three standard ones. With captured output, its
// standard output and standard error are joined into one pipe that this object reads.
//
// A Process that is destroyed (or released) while its program still runs leaves the program
// running; a background reaper collects its exit status later, so no zombie stays behind.
// Not thread-safe: use one object from one thread.
class Process {
public:
    Process() = default;
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Starts arguments[0] (resolved with resolveProgram) with the arguments that follow.
    // captureOutput false lets the program write to our own standard output and error.
    StartResult start(const std::vector<std::string>& arguments, bool captureOutput = true,
                      const StartSettings& settings = {});

    enum class ReadStatus {
        Data,     // chunk holds 1 to maxBytes bytes
        Timeout,  // nothing arrived within the time-out; chunk is empty
        End,      // every writer has closed the pipe (or there is no pipe); chunk is empty
        Failed,   // the read failed; chunk is empty
    };

    // Reads what the program wrote, at most maxBytes at once, waiting at most timeoutMs
    // milliseconds (negative: without limit). chunk is replaced by the bytes read.
    ReadStatus read(std::string& chunk, std::size_t maxBytes, int timeoutMs);

    // Closes our end of the output pipe; a program that writes on gets SIGPIPE / EPIPE.
    void closeOutput();

    // True once the program has ended (its status is collected then). Never blocks.
    bool hasEnded();

    // Waits at most timeoutMs milliseconds (negative: without limit) for the program to end.
    bool waitForEnd(int timeoutMs);

    // The exit code of an ended program, or 128 + the signal number when a signal ended it;
    // nullopt while it runs or when nothing was started.
    std::optional<int> exitStatus() const { return status_; }

    // Sends SIGKILL to the program's whole process group (the program and what it started).
    void kill();

    // Gives up the program without ending it: the background reaper collects it. The output pipe
    // is closed.
    void release();

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

private:
    void collect(int waitStatus);

    pid_t pid_ = -1;
    int outputFd_ = -1;
    bool reaped_ = false;
    std::optional<int> status_;
};

} // namespace platform
