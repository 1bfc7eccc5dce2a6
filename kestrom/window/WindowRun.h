#pragma once
#include "kestrom/tool/OutputMode.h"

#include <optional>

class QObject;

namespace kestrom {

class Wbfs;

// What a long run of a handler sets on the window for as long as it lasts. Every field is
// optional; what is not named is left alone.
struct WindowRunOptions {
    // The window is busy (Wbfs::EnDisable): every control but LblDone and this one disabled.
    const QObject* busyExcept = nullptr;
    // Set while the run lasts: the handler's own "a run is in progress".
    bool* running = nullptr;
    // OutputMode while the run lasts; kOutputIdle once it has ended.
    std::optional<OutputMode> outputMode;
};

// One run of a handler, from construction to destruction: the state of the options is entered
// at the start and left at the end, whichever way the run ends (a return from any step).
class WindowRun {
public:
    WindowRun(Wbfs& window, WindowRunOptions options);
    ~WindowRun();
    WindowRun(const WindowRun&) = delete;
    WindowRun& operator=(const WindowRun&) = delete;

private:
    Wbfs& window_;
    WindowRunOptions options_;
};

} // namespace kestrom
