#include "kestrom/isolist/ScanQueue.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>

using namespace kestrom;

namespace {

// Steps that log what the queue asks of them, with the queue's state at each call. A step may
// make requests of its own, as a handler reached through pumped events does.
struct ScanLog {
    ScanQueue queue;
    std::string log;
    bool folder = true;  // the walk finds a folder
    bool drive = true;   // the drive check passes
    std::map<int, std::function<void()>> duringEstimate;  // by `from`, run once
    std::function<void()> duringCheck;
    std::function<void()> duringFinish;

    void note(const std::string& step) { log += (log.empty() ? "" : " ") + step + (queue.running() ? "*" : ""); }

    ScanQueue::Steps steps()
    {
        return {[this] {
                    note("walk");
                    return folder;
                },
                [this] {
                    note("check");
                    if (duringCheck) std::exchange(duringCheck, nullptr)();
                    return drive;
                },
                [this](int from) {
                    note("estimate" + std::to_string(from));
                    if (auto hook = duringEstimate.extract(from)) hook.mapped()();
                },
                [this] {
                    note("finish");
                    if (duringFinish) std::exchange(duringFinish, nullptr)();
                }};
    }
    void request(int from) { queue.request(from, steps()); }
};

} // namespace

// "*" marks a step the queue called while it counted the scan as running.
TEST(ScanQueue, aRequestWithNothingRunningIsTheScan)
{
    struct Case {
        int from;
        bool folder;
        bool drive;
        const char* log;
        bool walked;
    };
    const Case cases[] = {
        {0, true, true, "walk check* estimate1* finish", true},
        {0, false, true, "walk", false},  // no folder chosen: nothing else happens
        {0, true, false, "walk check* finish", true},
        {5, true, true, "check* estimate5* finish", false},
        {5, true, false, "check* finish", false},
    };
    for (const Case& c : cases) {
        ScanLog scan;
        scan.folder = c.folder;
        scan.drive = c.drive;
        scan.request(c.from);
        EXPECT_EQ(scan.log, c.log) << "from " << c.from;
        EXPECT_EQ(scan.queue.walked(), c.walked) << "from " << c.from;
        EXPECT_FALSE(scan.queue.running());
    }
}

TEST(ScanQueue, partialRequestsDuringAScanJoinItFromTheLowestItemAndFullOnesAreDropped)
{
    ScanLog scan;
    scan.duringEstimate[1] = [&] {
        scan.request(7);
        scan.request(0);  // dropped: the folder is not walked again
        scan.request(4);
    };
    scan.duringEstimate[4] = [&] { scan.request(9); };  // asked during the taken-up round
    scan.request(0);
    EXPECT_EQ(scan.log, "walk check* estimate1* estimate4* estimate9* finish");
}

TEST(ScanQueue, requestsDuringTheDriveCheckWaitForTheScansOwnItemsOrGoWithAFailedCheck)
{
    ScanLog passed;
    passed.duringCheck = [&] { passed.request(12); };
    passed.request(3);
    EXPECT_EQ(passed.log, "check* estimate3* estimate12* finish");

    ScanLog failed;
    failed.drive = false;
    failed.duringCheck = [&] { failed.request(12); };
    failed.request(0);
    EXPECT_EQ(failed.log, "walk check* finish");
    failed.drive = true;
    failed.log.clear();
    failed.request(2);  // the dropped request left nothing behind
    EXPECT_EQ(failed.log, "check* estimate2* finish");
}

TEST(ScanQueue, theEndOfAScanMayStartTheNext)
{
    ScanLog scan;
    scan.duringFinish = [&] { scan.request(6); };
    scan.request(0);
    EXPECT_EQ(scan.log, "walk check* estimate1* finish check* estimate6* finish");
    EXPECT_TRUE(scan.queue.walked());
}
