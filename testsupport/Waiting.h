#pragma once
#include <sys/types.h>

#include <chrono>
#include <thread>

namespace testsupport {

// A process that is gone or left only as a zombie (a re-parented child waits for its new parent).
bool processIsGone(pid_t pid);

// Waits for a condition that correct code reaches at once; the bound only keeps a broken build
// from hanging the test.
template <class Condition>
bool eventually(Condition condition)
{
    for (int k = 0; k < 3000; ++k) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

} // namespace testsupport
