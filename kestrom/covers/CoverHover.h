#pragma once
#include <QPoint>

namespace kestrom {

// The offset that tells ISO list rows from drive list rows in one number.
inline constexpr int kIsoRowOffset = 5000;
// Ticks of TmrCover (100 ms each) a pointer rests on a row before its cover shows.
inline constexpr int kRestTicks = 10;
// Where the frame sits in fixed mode, and where Down and Up in the drive list put it.
inline constexpr QPoint kFixedCoverPlace{640, 8};
inline constexpr int kKeyCoverLeft = 400;

// The window a pointer is over, as the hover display tells them apart. None is what the
// display starts with; a pointer is always over some window, so Other stands for the rest.
enum class HoverWindowKind { None, DriveList, IsoList, Other };

// What the window is to do after an event: timer, frame place, cover shown or hidden.
struct HoverAction {
    enum class Timer { Keep, Start, Stop };
    Timer timer = Timer::Keep;
    bool move = false;
    QPoint to;
    bool showCover = false;  // ShowCover for HoverRow (after the move)
    bool hideFrame = false;
};

// The hover state of the cover display: following mode shows the cover of the row under the
// pointer after it rested there kRestTicks ticks and lets the frame follow the pointer; fixed
// mode shows it at once at kFixedCoverPlace.
class CoverHover {
public:
    int HoverRow = 0;   // drive list row, or ISO list row + kIsoRowOffset
    // The row the ticks count for (fixed mode: the row shown); -1 before any row, so that the
    // first row entered in fixed mode shows its cover even when it is row 0.
    int ShownRow = -1;
    int HoverTicks = 0;
    HoverWindowKind HoverWindow = HoverWindowKind::None;
    int HoverX = 0;     // last pointer position over a list, window pixels
    int HoverY = 0;

    // A pointer move over list (DriveList or IsoList) at window pixels px, py; row is the row
    // under the pointer or -1.
    HoverAction TrackHover(HoverWindowKind list, int px, int py, int row, bool showCovers, bool fixedPosition);
    // A TmrCover tick; underPointer is the window under the screen pointer.
    HoverAction Tick(HoverWindowKind underPointer, int innerWidth, int innerHeight);
    // A key released in the drive list: arrow keys show the cover of currentRow, whose lower
    // edge is at rowBottom.
    HoverAction ShowCoverForKey(bool arrowKey, bool showCovers, bool fixedPosition, int rowBottom,
                                int currentRow, int innerHeight);
};

} // namespace kestrom
