/*
 * Splits a command line, resolves its program, puts a terminal in front when one is wanted and
 * found, then starts the result and waits. With a terminal, the process started and waited for is
 * the terminal, so the time-out applies to that.
 */
#include "platform/ShWait.h"

#include "platform/Process.h"

#include <cstdlib>

namespace platform {

namespace {

bool hasDisplay()
{
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as no display.
    return (x != nullptr && *x != '\0') || (wayland != nullptr && *wayland != '\0');
}

} // namespace

std::uint32_t ShWait(const std::string& commandLine, int timeoutMs, int showState)
{
    std::vector<std::string> arguments = splitCommandLine(commandLine);
    if (arguments.empty())
        return kWaitFailed;
    // A missing program is a failure to start, also when a terminal would have opened for it.
    const std::optional<std::string> program = resolveProgram(arguments[0]);
    if (!program)
        return kWaitFailed;
    arguments[0] = *program;

    if (showState != kShowHidden && hasDisplay()) {
        if (const std::optional<std::string> terminal = resolveProgram("x-terminal-emulator")) {
            // For "ls -l" the list becomes the terminal, "-e", the resolved ls and "-l".
            std::vector<std::string> inTerminal{*terminal, "-e"};
            inTerminal.insert(inTerminal.end(), arguments.begin(), arguments.end());
            arguments = std::move(inTerminal);
        }
    }

    Process process;
    if (!process.start(arguments, false).ok())
        return kWaitFailed;
    return process.waitForEnd(timeoutMs) ? kWaitEnded : kWaitTimeout;
}

} // namespace platform
