// The window's geometry: the forced width, the minimum height, room for the fixed cover frame,
// and the splitter between the lists with the controls that follow it.
#include "kestrom/window/GameList.h"
#include "kestrom/window/SplitterBar.h"
#include "kestrom/window/Wbfs.h"

#include "BareWindow.h"

#include <QAction>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

using kestrom::Wbfs;

class WbfsLayoutTest : public QObject {
    Q_OBJECT

    QTemporaryDir appDir_;

    std::unique_ptr<Wbfs> makeWindow(bool show = true) { return kestrom::test::bareWindow(appDir_.path(), show); }

    static void dragSplitter(Wbfs& w, int dy)
    {
        QWidget* bar = w.LblSplit;
        const QPointF inside(10, 4);
        QMouseEvent press(QEvent::MouseButtonPress, inside, bar->mapToGlobal(inside), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &press);
        const QPointF to(10, dy);
        QMouseEvent move(QEvent::MouseMove, to, bar->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(bar, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, to, bar->mapToGlobal(to), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &release);
    }

private slots:
    void resizeKeepsTheMinimumHeightAndTheForcedWidth()
    {
        auto w = makeWindow();
        QCOMPARE(w->width(), 653);
        w->resize(700, 300);
        QTRY_COMPARE(w->height(), 458);
        QCOMPARE(w->width(), 653);

        // Room for the fixed cover frame when both cover entries are ticked.
        w->MnuShowCovers->setChecked(true);
        w->MnuFixedPos->setChecked(true);
        w->resizeLayout();
        QTRY_COMPARE(w->width(), 820);
        w->MnuFixedPos->setChecked(false);
        w->resizeLayout();
        QTRY_COMPARE(w->width(), 653);

        // Shift during a resize frees the width for the rest of the run.
        bool shift = true;
        w->setShiftQuery([&shift] { return shift; });
        w->resize(1300, 600);
        QTRY_COMPARE(w->width(), 1300);
        QVERIFY(w->state.FreeWidth);
        shift = false;
        w->resize(1000, 500);
        QTRY_COMPARE(w->width(), 1000);
        QTRY_COMPARE(w->height(), 500);
    }

    void layoutFollowsTheSplitterWithinItsLimits()
    {
        auto w = makeWindow();
        w->resize(653, 600);
        QTRY_COMPARE(w->height(), 600);
        const int H = w->centralWidget()->height();
        w->state.SplitterY = 234;
        w->resizeLayout();
        QCOMPARE(w->LblSplit->y(), 234);
        QCOMPARE(w->LstHD->geometry(), QRect(8, 74, 625, 234 - 95));
        QCOMPARE(w->LstNew->geometry(), QRect(8, 234 + 32, 625, H - 234 - 50));
        QCOMPARE(w->LblDone->y(), H - 20);

        dragSplitter(*w, 40);  // the pointer 40 pixels below the bar's top
        QCOMPARE(w->state.SplitterY, 274);
        QCOMPARE(w->LblSplit->y(), 274);
        QCOMPARE(w->OpSort[1]->pos(), QPoint(552, 274 + 15));
        QCOMPARE(w->CmdFill->pos(), QPoint(192, 274 + 12));
        QCOMPARE(w->LblStat->y(), 274 - 21);

        dragSplitter(*w, -1000);
        QCOMPARE(w->state.SplitterY, 150);
        dragSplitter(*w, 1000);
        QCOMPARE(w->state.SplitterY, H - 90);

        // A window too small for both limits: the upper one wins.
        w->resize(653, 458);
        QTRY_COMPARE(w->height(), 458);
        w->state.SplitterY = 1000;
        w->resizeLayout();
        const int small = w->centralWidget()->height();
        QCOMPARE(w->state.SplitterY, std::max(150, small - 90));
    }
};

QTEST_MAIN(WbfsLayoutTest)
#include "wbfs_layout_qtest.moc"
