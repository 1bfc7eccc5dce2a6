#pragma once
#include <cstdint>
#include <string>

namespace platform {

// Results of ShWait, valued as the Windows wait functions value them.
inline constexpr std::uint32_t kWaitEnded = 0;            // the program ended in time
inline constexpr std::uint32_t kWaitTimeout = 258;        // the time-out ran out first
inline constexpr std::uint32_t kWaitFailed = 0xFFFFFFFFu; // the program could not be started

// Show states a caller may pass: hidden runs the program as a plain child; any other value shows
// it in a terminal window when one can be opened.
inline constexpr int kShowHidden = 0;
inline constexpr int kShowNormal = 1;

// Starts the command line (split as splitCommandLine does, never through a shell) and waits at
// most timeoutMs milliseconds for it to end. With a visible show state and a display, the program
// runs inside x-terminal-emulator when that exists, so the user sees its output; otherwise it is
// a plain child with /dev/null as input that writes to our own output. A program still running
// at the time-out keeps running (it is collected in the background when it ends).
std::uint32_t ShWait(const std::string& commandLine, int timeoutMs, int showState = kShowNormal);

} // namespace platform
