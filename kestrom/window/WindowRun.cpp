#include "kestrom/window/WindowRun.h"

#include "kestrom/window/Wbfs.h"

namespace kestrom {

WindowRun::WindowRun(Wbfs& window, WindowRunOptions options) : window_(window), options_(options)
{
    if (options_.running != nullptr) *options_.running = true;
    if (options_.busyExcept != nullptr) window_.EnDisable(false, options_.busyExcept, false);
    if (options_.outputMode) window_.state.OutputMode = *options_.outputMode;
}

WindowRun::~WindowRun()
{
    if (options_.busyExcept != nullptr) window_.EnDisable(false, options_.busyExcept, true);
    if (options_.outputMode) window_.state.OutputMode = kOutputIdle;
    if (options_.running != nullptr) *options_.running = false;
}

} // namespace kestrom
