#pragma once
#include "kestrom/tool/OutputMode.h"

#include <optional>

class QObject;

namespace kestrom {

class Wbfs;

// One long run of a handler, from construction to destruction: what it sets on the window at
// its start is taken back at its end, whichever way the run ends (a return from any step).
class WindowRun {
public:
    // A run that holds the window: busy (Wbfs::EnDisable: every control but LblDone and
    // busyExcept disabled) and running true while it lasts; with an output mode, OutputMode is
    // that while it lasts and kOutputIdle after it.
    WindowRun(Wbfs& window, const QObject* busyExcept, bool& running,
              std::optional<OutputMode> outputMode = std::nullopt);
    // A run that leaves the window usable: only OutputMode, kOutputIdle after it.
    WindowRun(Wbfs& window, OutputMode outputMode);
    ~WindowRun();
    WindowRun(const WindowRun&) = delete;
    WindowRun& operator=(const WindowRun&) = delete;

private:
    Wbfs& window_;
    const QObject* busyExcept_ = nullptr;
    bool* running_ = nullptr;
    std::optional<OutputMode> outputMode_;
};

} // namespace kestrom
