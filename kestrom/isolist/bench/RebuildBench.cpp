// Times a rebuild of the ISO list (sort and rows) over 10 000 items, by each sort key in turn.
// A measurement, not a test: it is built with the tests but not registered with ctest.
#include "kestrom/isolist/IsoListView.h"
#include "kestrom/isolist/bench/BenchItems.h"

#include <QElapsedTimer>
#include <cstdio>

int main()
{
    using namespace kestrom;
    constexpr int count = 10000;
    IsoItemList items = bench::benchIsoItems(count, false);
    DriveGameList drive(1);
    std::vector<int> rowIndex(count + 1, 0);
    std::vector<bool> shown;
    const IsoSort sorts[] = {IsoSort::IsoName, IsoSort::Size, IsoSort::GameName};
    const char* names[] = {"IsoName", "Size", "Game Name"};
    for (int round = 0; round < 2; ++round) {
        for (int s = 0; s < 3; ++s) {
            QElapsedTimer timer;
            timer.start();
            const IsoListRows rows = rebuildIsoList(items, {sorts[s], round == 1, false}, drive, rowIndex, shown);
            const qint64 ns = timer.nsecsElapsed();
            shown = rows.rowSelected;
            std::printf("rebuild of %d items by %-9s (%s): %.2f ms\n", count, names[s],
                        round == 1 ? "names hidden" : "names shown", static_cast<double>(ns) / 1e6);
        }
    }
    return 0;
}
