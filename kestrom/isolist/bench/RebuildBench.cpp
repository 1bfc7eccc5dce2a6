// Times a rebuild of the ISO list (sort and rows) over 10 000 items, by each sort key in turn.
// A measurement, not a test: it is built with the tests but not registered with ctest.
#include "kestrom/isolist/IsoListView.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <cstdio>

int main()
{
    using namespace kestrom;
    constexpr int count = 10000;
    QRandomGenerator random(20240601);
    IsoItemList items(1);
    for (int i = 0; i < count; ++i) {
        IsoItem item;
        item.Path = QStringLiteral("/games/image%1.iso").arg(random.bounded(100000));
        item.ListName = item.Path.mid(8);
        item.Id = QStringLiteral("R%1").arg(random.bounded(99999), 5, 10, QLatin1Char('0'));
        item.Title = QStringLiteral("Game %1").arg(random.bounded(5000));
        item.ScreenName = item.Title.text();
        item.SizeText = QStringLiteral("%1.%2G").arg(random.bounded(9)).arg(random.bounded(10, 99));
        items.push_back(item);
    }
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
