/*
 * Ties the window's busy state and output mode to an object's lifetime: each constructor sets its
 * part and the destructor undoes just that, telling the two kinds apart by running_, which is null
 * for a usable run.
 */
#include "kestrom/window/WindowRun.h"

#include "kestrom/window/Wbfs.h"

namespace kestrom {

WindowRun::WindowRun(Wbfs& window, const QObject* busyExcept, bool& running,
                     std::optional<OutputMode> outputMode)
    : window_(window), busyExcept_(busyExcept), running_(&running), outputMode_(outputMode)
{
    *running_ = true;
    window_.EnDisable(false, busyExcept_, false);
    if (outputMode_) window_.state.OutputMode = *outputMode_;
}

WindowRun::WindowRun(Wbfs& window, OutputMode outputMode) : window_(window), outputMode_(outputMode)
{
    window_.state.OutputMode = outputMode;
}

WindowRun::~WindowRun()
{
    if (running_ != nullptr) window_.EnDisable(false, busyExcept_, true);
    if (outputMode_) window_.state.OutputMode = kOutputIdle;
    // The caller's bool must outlive this object, since it is written here last.
    if (running_ != nullptr) *running_ = false;
}

} // namespace kestrom
