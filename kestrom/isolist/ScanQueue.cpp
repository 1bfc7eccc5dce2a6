#include "kestrom/isolist/ScanQueue.h"

#include <algorithm>

namespace kestrom {

void ScanQueue::request(int from, const Steps& steps)
{
    if (running_) {
        if (from > 0)
            pendingFrom_ = pendingFrom_ == 0 ? from : std::min(pendingFrom_, from);
        return;
    }
    if (from == 0) {
        if (!steps.walk())
            return;
        walked_ = true;
    }
    run(from == 0 ? 1 : from, steps);
}

void ScanQueue::run(int from, const Steps& steps)
{
    running_ = true;
    pendingFrom_ = 0;
    if (steps.checkDrive()) {
        steps.estimate(from);
        // Each round estimates what requests asked for while the round before ran.
        while (pendingFrom_ > 0) {
            const int next = pendingFrom_;
            pendingFrom_ = 0;
            steps.estimate(next);
        }
    }
    running_ = false;
    pendingFrom_ = 0;
    steps.finish();
}

} // namespace kestrom
