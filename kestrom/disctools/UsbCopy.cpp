/*
 * Finds the largest selected game from the displayed size texts, so that one check of free space
 * covers each game of a USB to USB copy.
 */
#include "kestrom/disctools/UsbCopy.h"

#include <algorithm>

namespace kestrom {

double largestSelectedSize(const DriveGameList& games, const std::vector<bool>& selectedRows)
{
    double largest = 0;
    // Ends with the shorter list: 5 games give rows 0 to 3, since row 3 shows games[4].
    for (std::size_t row = 0; row < selectedRows.size() && row + 1 < games.size(); ++row) {
        if (!selectedRows[row])
            continue;
        const QString size = games[row + 1].SizeText.text();
        bool ok = false;
        // "4.37G" becomes 4.37; a text that is no number leaves ok false and does not count.
        const double gb = size.left(size.size() - 1).trimmed().toDouble(&ok);
        if (ok)
            largest = std::max(largest, gb);
    }
    return largest;
}

} // namespace kestrom
