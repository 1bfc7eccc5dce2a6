#pragma once
#include <functional>

namespace kestrom {

// When the ISO scans of one window run. A scan pumps window events while the tool runs, so a
// handler may ask for another scan before the running one has ended. The rules:
// - Nothing runs: the request is the scan and runs at once. A full request (from 0) walks the
//   folder first and, when there is no folder to walk, ends there without any other step.
// - A scan runs and a partial request (from item k on, as files dropped on the list ask) comes:
//   the running scan takes it up once it has estimated its own items, from the lowest item any
//   such request named; a request made during that estimate is taken up after it, and so on.
// - A scan runs and a full request comes: it is dropped. The running scan's walk stands; the
//   folder is read when a full scan starts, so a folder chosen meanwhile is the next scan's.
// - The drive check fails: nothing is estimated, and requests taken up so far are dropped.
// - The scan counts as running from its drive check to its end; the walk before it only asks
//   the user (the folder, the note on unreadable names), and finish() sees it ended, so the end
//   of a scan may rebuild the list and a handler there may start the next scan.
// - The queue is part of the window's state and ends with it; closing the window does not wait
//   for a running scan, which ends by itself when its tool runs are over.
// While a scan runs the list must not be sorted: the scan estimates items by their number.
class ScanQueue {
public:
    // The parts of one scan on the window.
    struct Steps {
        // A full scan's walk: true when it replaced the items with the files of the folder,
        // false when there is no folder (the user chose none) and the scan ends unrun.
        std::function<bool()> walk;
        // Readies the list and asks the tool for the drive: true when a usable WBFS drive is
        // selected, so that estimates mean something.
        std::function<bool()> checkDrive;
        // Estimates the items from `from` (1-based) to the last.
        std::function<void(int from)> estimate;
        // Ends a scan that ran, whether its drive check passed or not.
        std::function<void()> finish;
    };

    // Asks for a scan of the items from `from` on; 0 asks for a full scan. Runs it now, hands
    // it to the running scan or drops it, by the rules above.
    void request(int from, const Steps& steps);

    // A scan is between its drive check and its end.
    bool running() const { return running_; }
    // A full scan has walked a folder since the window started, even one without images.
    bool walked() const { return walked_; }

private:
    void run(int from, const Steps& steps);

    bool running_ = false;
    int pendingFrom_ = 0;  // lowest item a request during the scan named; 0 for none
    bool walked_ = false;
};

} // namespace kestrom
