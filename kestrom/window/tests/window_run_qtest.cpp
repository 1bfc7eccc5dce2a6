#include "kestrom/window/Wbfs.h"
#include "kestrom/window/WindowRun.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using kestrom::Wbfs;
using kestrom::WindowRun;

// A handler's run as the add run, the cover run and the disc tools use it: what it entered at
// its start is left at its end.
class WindowRunTest : public QObject {
    Q_OBJECT

    QTemporaryDir appDir_;

private slots:
    void busyRunHoldsTheWindowUntilItEnds()
    {
        Wbfs w(appDir_.path());
        w.CmdFormat->setEnabled(true);
        w.CmdDel->setEnabled(false);
        bool running = false;
        {
            const WindowRun run(w, w.MnuCovers->menuAction(), running, kestrom::kOutputAdding);
            QVERIFY(running);
            QVERIFY(w.busy());
            QCOMPARE(w.state.OutputMode, kestrom::kOutputAdding);
            QVERIFY(!w.CmdFormat->isEnabled());
            QVERIFY(w.MnuCovers->menuAction()->isEnabled());  // the run's own entry stays usable
            // A handler that enables a control meanwhile changes only what it gets back.
            w.CmdDel->setEnabled(true);
            QVERIFY(!w.CmdDel->isEnabled());
        }
        QVERIFY(!running);
        QVERIFY(!w.busy());
        QCOMPARE(w.state.OutputMode, kestrom::kOutputIdle);
        QVERIFY(w.CmdFormat->isEnabled());
        QVERIFY(w.CmdDel->isEnabled());
    }

    void busyRunWithoutOutputModeLeavesItAlone()
    {
        Wbfs w(appDir_.path());
        bool running = false;
        w.state.OutputMode = kestrom::kOutputEachChunk;  // another run's, in progress
        {
            const WindowRun run(w, w.CmdAdd, running);
            QCOMPARE(w.state.OutputMode, kestrom::kOutputEachChunk);
        }
        QCOMPARE(w.state.OutputMode, kestrom::kOutputEachChunk);
        QVERIFY(!w.busy());
    }

    void usableRunSetsOnlyTheOutputMode()
    {
        Wbfs w(appDir_.path());
        w.CmdFormat->setEnabled(true);
        {
            const WindowRun run(w, kestrom::kOutputLastLine);
            QVERIFY(!w.busy());
            QVERIFY(w.CmdFormat->isEnabled());
            QCOMPARE(w.state.OutputMode, kestrom::kOutputLastLine);
        }
        QCOMPARE(w.state.OutputMode, kestrom::kOutputIdle);
    }
};

QTEST_MAIN(WindowRunTest)
#include "window_run_qtest.moc"
