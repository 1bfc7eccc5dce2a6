// The cover display: the hover state machine on the two lists and TmrCover, fixed mode, the
// arrow keys of the drive list, and the Show Covers and Fixed Position entries.
#include "kestrom/covers/CoverHandlers.h"

#include "kestrom/covers/CoverImages.h"
#include "kestrom/covers/CoverSession.h"
#include "kestrom/covers/CoverUrls.h"
#include "kestrom/window/GameList.h"
#include "kestrom/window/HandlerSupport.h"
#include "kestrom/window/Wbfs.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPixmap>
#include <QTimer>

namespace kestrom {

namespace {

// The hover logic gets its width and height from this widget, so the menu bar of the outer window
// is not counted.
QWidget* inner(Wbfs& w)
{
    return w.centralWidget();
}

// Climbs the parents because the widget under the pointer is usually a list's viewport, not the
// list itself. A null widget skips the loop and counts as Other.
HoverWindowKind kindOf(Wbfs& w, const QWidget* widget)
{
    for (const QWidget* at = widget; at != nullptr; at = at->parentWidget()) {
        if (at == w.LstHD)
            return HoverWindowKind::DriveList;
        if (at == w.LstNew)
            return HoverWindowKind::IsoList;
    }
    return HoverWindowKind::Other;
}

QWidget* widgetUnderPointer(CoverSession& session)
{
    // A query set through setCoverPointerQuery takes the place of the real pointer. Otherwise
    // widgetAt gives null outside the application's windows, which kindOf turns into Other.
    if (session.widgetUnderPointer)
        return session.widgetUnderPointer();
    return QApplication::widgetAt(QCursor::pos());
}

// The ID of the hover row's item; empty when the row has none.
QString hoverId(const Wbfs& w, int hoverRow)
{
    // One number covers both lists: values from kIsoRowOffset up are ISO rows, so kIsoRowOffset +
    // 3 is row 3 of LstNew. Lower values are rows of the drive list.
    if (hoverRow >= kIsoRowOffset) {
        const IsoItem* item = isoItemOfRow(w, hoverRow - kIsoRowOffset);
        return item != nullptr ? item->Id.text() : QString();
    }
    const DriveGame* game = driveGameOfRow(w, hoverRow);
    return game != nullptr ? game->Id.text() : QString();
}

// The order matters: the frame is moved before it is shown, so it does not flash up at its old
// place, and hiding comes last, so it wins if an action asks for both.
void apply(Wbfs& w, const HoverAction& a)
{
    if (a.timer == HoverAction::Timer::Start)
        w.TmrCover->start();
    else if (a.timer == HoverAction::Timer::Stop)
        w.TmrCover->stop();
    if (a.move)
        w.FrmCover->move(a.to);
    if (a.showCover)
        ShowCover(w);
    if (a.hideFrame)
        w.FrmCover->setVisible(false);
}

// The row whose rectangle holds the pointer's height, or -1 (a pointer below the last row, or
// over a border).
int GetListItemFromPt(const GameList* list, QPoint pos)
{
    // The position is relative to the list including its border, while indexAt expects viewport
    // coordinates.
    const QPoint at = list->viewport()->mapFrom(list, pos);
    if (at.y() < 0 || at.y() >= list->viewport()->height())
        return -1;
    // x is fixed at 0 so that only the height decides, wherever the pointer is across the row.
    const QModelIndex index = list->indexAt(QPoint(0, at.y()));
    return index.isValid() ? index.row() : -1;
}

bool isArrowKey(int key)
{
    return key == Qt::Key_Left || key == Qt::Key_Up || key == Qt::Key_Right || key == Qt::Key_Down;
}

} // namespace

void ShowCover(Wbfs& w)
{
    const QString id = hoverId(w, coverSession(w).hover.HoverRow);
    const QString file = w.state.CoverDirectory + QLatin1Char('/') + id + QStringLiteral(".png");
    // The ID is checked first, so the disk is not asked about a file name built from an ID that is
    // not valid. Either failure hides the frame, so the cover of the previous row does not linger.
    if (!isValidGameId(id) || !QFileInfo::exists(file)) {
        w.FrmCover->setVisible(false);
        return;
    }
    const CoverPicture picture = LoadCoverPicture(file);
    ReportGdiplusStatus(w.prompts(), picture.status);
    // A picture that failed to load clears the label; the frame then appears empty instead of with
    // the previous cover.
    w.ImgCovers->setPixmap(picture.image.isNull() ? QPixmap() : QPixmap::fromImage(picture.image));
    w.FrmCover->setVisible(true);
    w.FrmCover->raise();
}

void TrackHover(Wbfs& w, const QWidget* list, QPoint pos)
{
    CoverSession& session = coverSession(w);
    // Anything other than LstHD is taken for LstNew, so callers may pass only these two lists.
    const auto* gameList = list == w.LstHD ? w.LstHD : w.LstNew;
    // Shifts the position from the list to its parent: (10, 20) in a list placed at (300, 40)
    // becomes (310, 60). The row lookup below still needs the unshifted position.
    const int px = pos.x() + list->x();
    const int py = pos.y() + list->y();
    const int row = GetListItemFromPt(gameList, pos);
    apply(w, session.hover.TrackHover(kindOf(w, list), px, py, row, w.MnuShowCovers->isChecked(),
                                      w.MnuFixedPos->isChecked()));
}

// The pointer can leave a list without another pointerMoved, so each tick asks afresh what lies
// under it and lets the hover state decide.
void TmrCover_Timer(Wbfs& w)
{
    CoverSession& session = coverSession(w);
    const HoverWindowKind under = kindOf(w, widgetUnderPointer(session));
    apply(w, session.hover.Tick(under, inner(w)->width(), inner(w)->height()));
}

// Runs on key release, when the press has already moved the current row, so currentRow() is the
// newly selected game. The row's bottom edge is worked out for arrow keys only; other keys pass 0.
void ShowCoverForKey(Wbfs& w, int key)
{
    CoverSession& session = coverSession(w);
    const bool arrow = isArrowKey(key);
    const int bottom = arrow ? w.SelectedRowBottom(w.LstHD) : 0;
    apply(w, session.hover.ShowCoverForKey(arrow, w.MnuShowCovers->isChecked(), w.MnuFixedPos->isChecked(),
                                           bottom, w.LstHD->currentRow(), inner(w)->height()));
}

void MnuShowCovers_Click(Wbfs& w)
{
    // The entry has toggled its own tick.
    w.MnuFixedPos->setEnabled(w.MnuShowCovers->isChecked());
    if (w.MnuShowCovers->isChecked() && w.state.CoverDirectory.isEmpty()) {
        // The trigger runs the folder dialog to its end before returning, so the directory can be
        // tested right after it. If it is still empty, the user cancelled and the tick is taken
        // back; setChecked does not emit triggered, so this handler is not entered again.
        w.MnuSetCovDir->trigger();
        if (w.state.CoverDirectory.isEmpty())
            w.MnuShowCovers->setChecked(false);
    }
    // A frame left on screen would show a cover the display no longer follows.
    if (!w.MnuShowCovers->isChecked())
        w.FrmCover->setVisible(false);
    // Stopped whichever way the tick went; the next hover action can start it again through apply.
    w.TmrCover->stop();
    w.resizeLayout();  // the width depends on both ticks
}

void MnuFixedPos_Click(Wbfs& w)
{
    w.resizeLayout();
    const bool fixed = w.MnuFixedPos->isChecked();
    if (fixed)
        w.FrmCover->move(kFixedCoverPlace);
    // Fixed mode keeps the frame on screen and needs no timer. Leaving it hides the frame and
    // starts the timer, which hands control back to the hover logic.
    w.FrmCover->setVisible(fixed);
    if (fixed) {
        w.FrmCover->raise();
        w.TmrCover->stop();
    } else {
        w.TmrCover->start();
    }
}

// An empty function brings back the real pointer.
void setCoverPointerQuery(Wbfs& w, std::function<QWidget*()> query)
{
    coverSession(w).widgetUnderPointer = std::move(query);
}

void connectCoverHandlers(Wbfs& w)
{
    connectCoverDownloadHandlers(w);
    for (GameList* list : {w.LstHD, w.LstNew}) {
        // Without tracking, Qt reports moves only while a button is held. It has to be set on the
        // viewport, which receives the mouse events.
        list->viewport()->setMouseTracking(true);
        QObject::connect(list, &GameList::pointerMoved, &w,
                         [&w, list](QPoint pos, Qt::MouseButtons) { TrackHover(w, list, pos); });
    }
    QObject::connect(w.LstHD, &GameList::keyReleased, &w, [&w](int key, Qt::KeyboardModifiers) { ShowCoverForKey(w, key); });
    QObject::connect(w.TmrCover, &QTimer::timeout, &w, [&w] { TmrCover_Timer(w); });
    // Connected to triggered, not toggled, so ticks set from code do not run these handlers.
    QObject::connect(w.MnuShowCovers, &QAction::triggered, &w, [&w] { MnuShowCovers_Click(w); });
    QObject::connect(w.MnuFixedPos, &QAction::triggered, &w, [&w] { MnuFixedPos_Click(w); });
}

} // namespace kestrom
