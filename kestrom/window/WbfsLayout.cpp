// The window's geometry: its first size and place, the forced width, the splitter between the
// two lists and the controls that move with it.
#include "kestrom/window/Wbfs.h"

#include "kestrom/window/GameList.h"
#include "kestrom/window/SplitterBar.h"

#include <QAction>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace kestrom {
namespace {

// The window's original sizes and layout rules, in pixels.
constexpr int kBaseWidth = 812;
// The base width of 812 lasts only until the window is shown: resizeLayout then pulls it to
// forcedWidth(), so without Shift it ends at 653 or 820.
constexpr int kBaseHeight = 461;
constexpr int kNarrowWidth = 653;
constexpr int kCoverWidth = 820;
constexpr int kMinimumHeight = 458;
constexpr int kSplitterTopLimit = 150;
constexpr int kSplitterBottomGap = 90;

} // namespace

void Wbfs::placeWindow()
{
    setMinimumHeight(kMinimumHeight);
    resize(kBaseWidth, kBaseHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = geometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

// Counts the rows that fit, a cut-off last one included. The row height comes from the first item,
// then the size hint, then the font, since an empty list has no item to measure. The result is at
// least 1, so SelectedRowBottom can divide by it. A height of 139 with rows of 17 gives (135 + 16)
// / 17 = 8.
int Wbfs::LB_ScreenRows(const QListWidget* Listbox)
{
    int rowHeight = 0;
    if (Listbox->count() > 0)
        rowHeight = Listbox->visualItemRect(Listbox->item(0)).height();
    if (rowHeight <= 0)
        rowHeight = Listbox->sizeHintForRow(0);
    if (rowHeight <= 0)
        rowHeight = Listbox->fontMetrics().height();
    if (rowHeight <= 0)
        return 1;
    const int usable = Listbox->height() - 4;
    if (usable <= 0)
        return 1;
    return (usable + rowHeight - 1) / rowHeight;
}

// Counts from the first row showing, found just inside the list's corner. For a list at y 74, 139
// high with 8 rows, row 2 current and row 0 on top, 17.375 * 3 rounds to 52 and the result is 126.
int Wbfs::SelectedRowBottom(const QListWidget* list) const
{
    const int rows = LB_ScreenRows(list);
    const QModelIndex top = list->indexAt(QPoint(1, 1));
    const int firstShown = top.isValid() ? top.row() : 0;
    const double rowSpan = static_cast<double>(list->height()) / rows;
    return list->y() + static_cast<int>(std::lround(rowSpan * (list->currentRow() + 1 - firstShown)));
}

int Wbfs::forcedWidth() const
{
    return MnuShowCovers->isChecked() && MnuFixedPos->isChecked() ? kCoverWidth : kNarrowWidth;
}

void Wbfs::resizeLayout()
{
    if (isMinimized() || inLayout_)
        return;
    // resize() can deliver resizeEvent at once, which calls back here. The flag stops that nested
    // call, and placeControls runs afterwards at the final size.
    inLayout_ = true;
    if (shiftDown_ && shiftDown_())
        state.FreeWidth = true;
    // The width snaps back to the forced one after every resize until Shift frees it.
    const int newWidth = state.FreeWidth ? width() : forcedWidth();
    const int newHeight = std::max(height(), kMinimumHeight);
    if (newWidth != width() || newHeight != height())
        resize(newWidth, newHeight);
    inLayout_ = false;
    placeControls();
}

void Wbfs::placeControls()
{
    if (!isVisible())
        return;  // laid out when shown, at the size the window really has
    const int H = client_->height();
    int& S = state.SplitterY;
    // S refers to the stored position, so the limits are written back. The lower limit is applied
    // first so that the upper one wins: a client height of 200 gives 110, then 150.
    if (S > H - kSplitterBottomGap)
        S = H - kSplitterBottomGap;
    if (S < kSplitterTopLimit)
        S = kSplitterTopLimit;

    LstHD->setGeometry(8, 74, 625, S - 95);
    LblStat->move(8, S - 21);
    LblSplit->setGeometry(8, S, 633, LblSplit->height());
    Label2->move(8, S + 16);
    Label4->move(296, S + 16);
    CmdNotStick->move(88, S + 12);
    CmdFill->move(192, S + 12);
    OpSort[0]->move(376, S + 15);
    OpSort[2]->move(464, S + 15);
    OpSort[1]->move(552, S + 15);
    LstNew->setGeometry(8, S + 32, 625, H - S - 50);
    LblNewNum->move(8, H - 20);
    LblDone->move(128, H - 20);
    LblTot->move(576, H - 20);
}

// The sum may lie outside the limits; placeControls pulls it back.
void Wbfs::moveSplitter(int dy)
{
    state.SplitterY += dy;
    resizeLayout();
}

void Wbfs::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    resizeLayout();
}

} // namespace kestrom
