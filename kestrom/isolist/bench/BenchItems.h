#pragma once
#include "kestrom/isolist/IsoItem.h"

#include <QRandomGenerator>

namespace kestrom::bench {

// count made-up ISO items after the unused item 0, the same ones on every run: random names,
// IDs, titles and size texts. With markSelected about one in ten is marked selected.
inline IsoItemList benchIsoItems(int count, bool markSelected)
{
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
        if (markSelected)
            item.Selected = random.bounded(10) == 0;
        items.push_back(item);
    }
    return items;
}

} // namespace kestrom::bench
