#include "kestrom/covers/CoverHover.h"

namespace kestrom {

HoverAction CoverHover::TrackHover(HoverWindowKind list, int px, int py, int row, bool showCovers,
                                   bool fixedPosition)
{
    HoverAction a;
    if (px == HoverX && py == HoverY)
        return a;
    if (!showCovers) {
        a.timer = HoverAction::Timer::Stop;
        return a;
    }
    a.timer = fixedPosition ? HoverAction::Timer::Stop : HoverAction::Timer::Start;
    if (row < 0)
        return a;
    HoverWindow = list;
    HoverX = px;
    HoverY = py;
    HoverRow = list == HoverWindowKind::IsoList ? row + kIsoRowOffset : row;
    if (fixedPosition && ShownRow != HoverRow) {
        a.move = true;
        a.to = kFixedCoverPlace;
        a.showCover = true;
        ShownRow = HoverRow;
    }
    return a;
}

HoverAction CoverHover::Tick(HoverWindowKind underPointer, int innerWidth, int innerHeight)
{
    HoverAction a;
    if (underPointer != HoverWindow)
        HoverRow = ShownRow - 1;  // the pointer left the list: counts as a change of row
    if (HoverRow != ShownRow) {
        ShownRow = HoverRow;
        HoverTicks = 0;
        a.hideFrame = true;
        return a;
    }
    HoverTicks += 1;
    a.move = true;
    a.to.setX(innerWidth < HoverX + 174 ? HoverX - 174 : HoverX + 10);
    a.to.setY(innerHeight < HoverY + 239 ? HoverY - 245 : HoverY + 10);
    a.showCover = HoverTicks == kRestTicks;
    return a;
}

HoverAction CoverHover::ShowCoverForKey(bool arrowKey, bool showCovers, bool fixedPosition, int rowBottom,
                                        int currentRow, int innerHeight)
{
    HoverAction a;
    if (!arrowKey || !showCovers)
        return a;
    a.timer = HoverAction::Timer::Stop;
    HoverRow = currentRow;
    a.move = true;
    if (fixedPosition)
        a.to = kFixedCoverPlace;
    else
        a.to = QPoint(kKeyCoverLeft, rowBottom + 229 <= innerHeight ? rowBottom : rowBottom - 255);
    a.showCover = true;
    return a;
}

} // namespace kestrom
