// The add run on the window, offscreen: real images added by the real wbfs_win to a WBFS image
// file, the Stop button answered both ways from inside the run, a drive that goes away during
// the run, and the size checks, tool failures and a killed tool through a scripted tool.
#include "common/ScriptedPrompts.h"
#include "kestrom/core/StartupHandlers.h"
#include "kestrom/drives/DriveHandlers.h"
#include "kestrom/window/GameList.h"
#include "kestrom/window/Wbfs.h"
#include "testsupport/AppFolder.h"
#include "testsupport/Programs.h"
#include "testsupport/WiiDisc.h"
#include "testsupport/window/TestWindow.h"

#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

using kestrom::Wbfs;
using testsupport::AppFolder;

namespace {

int rowOfFile(const Wbfs& w, const QString& fileName)
{
    for (int r = 0; r < w.LstNew->count(); ++r) {
        const int k = w.state.IsoRowIndex[static_cast<std::size_t>(r)];
        if (QFileInfo(w.state.IsoItems[static_cast<std::size_t>(k)].Path).fileName() == fileName)
            return r;
    }
    return -1;
}

void selectFiles(Wbfs& w, const QStringList& names)
{
    w.LstNew->clearSelection();
    for (const QString& name : names) {
        const int r = rowOfFile(w, name);
        QVERIFY2(r >= 0, qPrintable(name));
        w.LstNew->item(r)->setSelected(true);
    }
}

// What the window looked like while the first file was being added.
struct BusyLook {
    bool seen = false;
    QString caption;
    QString progress;
    bool addEnabled = false;
    bool othersDisabled = false;
};

BusyLook lookAt(const Wbfs& w)
{
    BusyLook look;
    look.seen = true;
    look.caption = w.CmdAdd->text();
    look.progress = w.LblDone->text();
    look.addEnabled = w.CmdAdd->isEnabled();
    look.othersDisabled = !w.CmdSetIso->isEnabled() && !w.LstNew->isEnabled() && !w.LstHD->isEnabled()
                          && !w.Drives->isEnabled() && !w.MnuSettings->menuAction()->isEnabled()
                          && !w.MnuAddOG->isEnabled() && !w.CmdFormat->isEnabled();
    return look;
}

// The busy state is left: the caption is back and the controls are usable again.
void verifyIdle(const Wbfs& w)
{
    QVERIFY(!w.state.ControlsDisabled);
    QCOMPARE(w.CmdAdd->text(), w.state.MessageTable[53]);
    QVERIFY(w.CmdSetIso->isEnabled() && w.LstNew->isEnabled() && w.Drives->isEnabled());
    QVERIFY(w.MnuSettings->menuAction()->isEnabled() && w.CmdFormat->isEnabled());
    QCOMPARE(w.state.OutputMode, kestrom::kOutputIdle);
}

void verifyAddTime(const AppFolder& app)
{
    const QList<QByteArray> lines = app.read(QStringLiteral("AddTime.txt")).split('\n');
    QCOMPARE(lines.size(), 4);  // three lines, each ended by CR LF
    QCOMPARE(lines[0], QByteArray(" 0 \r"));
    QVERIFY(lines[1].endsWith('\r') && lines[1].size() > 1);
    QVERIFY(lines[2].endsWith('\r') && lines[2].size() > 1);
    QCOMPARE(lines[3], QByteArray());
}

// A stand-in for wbfs_win whose figures the test chooses: free.txt holds the free space that
// "info" shows; each "add" logs its image in adds.log and takes the next free space from
// next-free.txt. An image named kill.iso makes the tool kill itself, full.iso reports a full
// drive. Estimates: a.iso 1.25G, b.iso 2.75G, the others 0.50G.
const QByteArray kFakeTool =
    "#!/bin/sh\n"
    "d=$(dirname \"$0\")\n"
    "case \"$2\" in\n"
    "list) printf 'wbfs is empty\\r\\n' ;;\n"
    "info) printf 'total:  9.00G\\r\\nused:   1.00G\\r\\nfree:   %s\\r\\n' \"$(cat \"$d/free.txt\")\" ;;\n"
    "estimate) case \"$3\" in\n"
    "  */a.iso) printf 'estimating KTFA01 Fake A...\\r\\n1.25G\\r\\n' ;;\n"
    "  */b.iso) printf 'estimating KTFB01 Fake B...\\r\\n2.75G\\r\\n' ;;\n"
    "  *) printf 'estimating KTFZ01 Fake Other...\\r\\n0.50G\\r\\n' ;;\n"
    "  esac ;;\n"
    "add|addall)\n"
    "  case \"$3\" in */kill.iso) kill -KILL $$ ;; esac\n"
    "  echo \"$(basename \"$3\")\" >> \"$d/adds.log\"\n"
    "  if [ -s \"$d/next-free.txt\" ]; then\n"
    "    head -n 1 \"$d/next-free.txt\" > \"$d/free.txt\"\n"
    "    tail -n +2 \"$d/next-free.txt\" > \"$d/rest.txt\"; mv \"$d/rest.txt\" \"$d/next-free.txt\"\n"
    "  fi\n"
    "  case \"$3\" in */full.iso) printf 'error: no space left on device\\r\\n'; exit 1 ;; esac\n"
    "  printf '100%% done\\r\\n' ;;\n"
    "esac\n";

} // namespace

class AddRunTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AppFolder> app_;
    common::ScriptedPrompts prompts_;

    std::unique_ptr<Wbfs> startWindow()
    {
        auto w = kestrom::makeTestWindow(app_->path(), &prompts_);
        kestrom::Form_Load(*w);
        return w;
    }

    // The real tool, drive x holding KTON01, and a folder with three new images and the one
    // already on the drive; scanned.
    std::unique_ptr<Wbfs> realDriveAndScan()
    {
        using testsupport::writeDisc;
        if (!app_->copyRealTool() || !app_->makeWbfsImage(QStringLiteral("games.img"), 512).isEmpty())
            return nullptr;
        const QString dir = app_->folder(QStringLiteral("isos"));
        if (!writeDisc(dir + QStringLiteral("a.iso"), QStringLiteral("KTAA01"), "First Game", 2)
            || !writeDisc(dir + QStringLiteral("b b.iso"), QStringLiteral("KTBB01"), "Second Game", 2)
            || !writeDisc(dir + QStringLiteral("c.iso"), QStringLiteral("KTCC01"), "Third Game", 2)
            || !writeDisc(dir + QStringLiteral("ondrive.iso"), QStringLiteral("KTON01"), "On Drive")
            || !app_->addToImage(QStringLiteral("games.img"), dir + QStringLiteral("ondrive.iso")).isEmpty()
            || !app_->attach(QLatin1Char('x'), QStringLiteral("games.img")))
            return nullptr;
        auto w = startWindow();
        w->state.IsoDir = dir;
        w->CmdSetIso->click();
        if (!w->state.IsoListValid || w->LstNew->count() != 4)
            return nullptr;
        return w;
    }

    // Adds the four images; during the first add, inside() runs from the window's own event
    // processing, as a click of the user would.
    BusyLook addAllFour(Wbfs& w, const std::function<void()>& inside)
    {
        selectFiles(w, {"a.iso", "b b.iso", "c.iso", "ondrive.iso"});
        BusyLook look;
        // The look is taken once the progress line shows the first file (on a loaded machine the
        // tool's first output may take a while), and at the latest after two seconds.
        QTimer poll;
        QElapsedTimer since;
        poll.setInterval(0);
        QObject::connect(&poll, &QTimer::timeout, &w, [&] {
            if (w.LblDone->text().isEmpty() && since.elapsed() < 2000) return;
            poll.stop();
            look = lookAt(w);
            inside();
        });
        since.start();
        poll.start();
        w.CmdAdd->click();
        poll.stop();
        return look;
    }

private slots:
    void init()
    {
        app_ = std::make_unique<AppFolder>();
        QVERIFY(app_->isValid());
        prompts_ = common::ScriptedPrompts();
    }

    void cleanup() { QCOMPARE(prompts_.failures(), QStringList{}); }

    void stopYesFinishesTheFileBeingAdded()
    {
        auto w = realDriveAndScan();
        QVERIFY(w);
        prompts_.answerMessage(common::MsgAnswer::Yes);
        const BusyLook look = addAllFour(*w, [&] { w->CmdAdd->click(); });

        QVERIFY(look.seen);
        QCOMPARE(look.caption, w->state.MessageTable[51]);
        QVERIFY(look.addEnabled && look.othersDisabled);
        QVERIFY(look.progress.startsWith(w->state.MessageTable[61]));

        QCOMPARE(prompts_.asked().size(), std::size_t{1});
        const common::AskedPrompt& question = prompts_.asked()[0];
        QCOMPARE(question.title, w->state.MessageTable[7]);
        QCOMPARE(question.text, w->state.MessageTable[8]);
        QCOMPARE(question.buttons, common::MsgButtons::YesNo);
        QCOMPARE(question.icon, common::MsgIcon::Question);

        // The first selected image is on the drive, complete; nothing after it was started.
        QCOMPARE(app_->idsOn(QStringLiteral("games.img")), (QStringList{"KTON01", "KTAA01"}));
        QCOMPARE(testsupport::runProgram(app_->file(QStringLiteral("wbfs_win")), {QStringLiteral("x"), QStringLiteral("check")}), 0);
        QCOMPARE(w->LstHD->count(), 2);
        verifyIdle(*w);
        verifyAddTime(*app_);
        // The game already on the drive was dropped from the selection of several rows.
        QVERIFY(!w->LstNew->item(rowOfFile(*w, QStringLiteral("ondrive.iso")))->isSelected());
        QVERIFY(w->LstNew->item(rowOfFile(*w, QStringLiteral("b b.iso")))->isSelected());

        // The next run starts without a stop request and adds the rest.
        selectFiles(*w, {"b b.iso", "c.iso"});
        w->CmdAdd->click();
        QCOMPARE(app_->idsOn(QStringLiteral("games.img")), (QStringList{"KTON01", "KTAA01", "KTBB01", "KTCC01"}));
        QCOMPARE(prompts_.asked().size(), std::size_t{1});
        verifyIdle(*w);
    }

    void stopNoStartsNoFurtherFile()
    {
        auto w = realDriveAndScan();
        QVERIFY(w);
        prompts_.answerMessage(common::MsgAnswer::No);
        const BusyLook look = addAllFour(*w, [&] { w->CmdAdd->click(); });
        QVERIFY(look.seen && look.othersDisabled);
        QCOMPARE(prompts_.asked().size(), std::size_t{1});

        const QStringList ids = app_->idsOn(QStringLiteral("games.img"));
        QVERIFY(ids.contains(QStringLiteral("KTON01")));
        QVERIFY(!ids.contains(QStringLiteral("KTBB01")) && !ids.contains(QStringLiteral("KTCC01")));
        verifyIdle(*w);
        verifyAddTime(*app_);
        QVERIFY(!w->DOS1.StoppIt());
    }

    void theBusyStateHoldsAcrossTheRefreshAndClosingAsksToStop_data()
    {
        QTest::addColumn<bool>("stop");
        QTest::newRow("Yes: the file is finished, then the window closes") << true;
        QTest::newRow("No: the window and the run stay") << false;
    }

    void theBusyStateHoldsAcrossTheRefreshAndClosingAsksToStop()
    {
        QFETCH(bool, stop);
        auto w = realDriveAndScan();
        QVERIFY(w);
        w->show();
        prompts_.answerMessage(stop ? common::MsgAnswer::Yes : common::MsgAnswer::No);
        // Once the drive list was read again after the first file, look at the controls the
        // refresh used to enable, and ask the window to close.
        bool looked = false, heldDisabled = false, closeRefused = false;
        QTimer watch;
        watch.setInterval(0);
        QObject::connect(&watch, &QTimer::timeout, w.get(), [&] {
            if (w->LstHD->count() < 2 || looked) return;
            looked = true;
            heldDisabled = !w->CmdNotPC->isEnabled() && !w->OptHDSort[0]->isEnabled() && !w->OptHDSort[1]->isEnabled()
                           && !w->CmdDel->isEnabled() && !w->CmdRename->isEnabled() && !w->LstHD->isEnabled();
            w->CmdNotPC->click();  // a click that reaches it anyway starts nothing
            closeRefused = !w->close();
        });
        const BusyLook look = addAllFour(*w, [&] { watch.start(); });
        QVERIFY(look.seen);
        QVERIFY(looked);
        QVERIFY2(heldDisabled, "the refresh inside the run gave back controls of the busy state");
        QVERIFY(closeRefused);
        QCOMPARE(prompts_.asked().size(), std::size_t{1});
        QCOMPARE(prompts_.asked()[0].text, w->state.MessageTable[8]);
        QTest::qWait(50);  // the close that follows the run
        const QStringList ids = app_->idsOn(QStringLiteral("games.img"));
        if (stop) {
            QVERIFY(!w->isVisible());
            QVERIFY(!ids.contains(QStringLiteral("KTCC01")));
            QVERIFY(QFile::exists(app_->file(QStringLiteral("Kestrom.ini"))));
        } else {
            QVERIFY(w->isVisible());
            QCOMPARE(ids, (QStringList{"KTON01", "KTAA01", "KTBB01", "KTCC01"}));
            verifyIdle(*w);
            QVERIFY(w->OptHDSort[0]->isEnabled() && w->CmdNotPC->isEnabled());
        }
    }

    void aDriveRemovedDuringTheRunEndsItCleanly()
    {
        auto w = realDriveAndScan();
        QVERIFY(w);
        addAllFour(*w, [&] { QVERIFY(QFile::remove(app_->file(QStringLiteral("games.img")))); });
        QVERIFY(!QFile::exists(app_->file(QStringLiteral("games.img"))));
        QCOMPARE(w->LblStat->text(), w->state.MessageTable[59]);
        verifyIdle(*w);
        verifyAddTime(*app_);
    }

    void checksAndToolFailures_data()
    {
        QTest::addColumn<QString>("free");
        QTest::addColumn<QString>("nextFree");    // free space after each add, one a line
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QStringList>("added");   // adds.log afterwards
        QTest::addColumn<int>("boxTitle");        // message number of the box's title, -1 none
        QTest::addColumn<int>("boxIcon");

        const int critical = static_cast<int>(common::MsgIcon::Critical);
        const int none = static_cast<int>(common::MsgIcon::None);
        QTest::newRow("total equal to the free space fits")
            << "4.00G" << "2.75G\n" << QStringList{"a.iso", "b.iso"} << QStringList{"a.iso", "b.iso"} << -1 << 0;
        QTest::newRow("total above the free space adds nothing")
            << "3.99G" << "" << QStringList{"a.iso", "b.iso"} << QStringList{} << 0 << critical;
        QTest::newRow("an image above the free space left ends the run")
            << "4.00G" << "2.74G\n" << QStringList{"a.iso", "b.iso"} << QStringList{"a.iso"} << 2 << none;
        QTest::newRow("no space left on device ends the run")
            << "9.00G" << "" << QStringList{"full.iso", "other.iso"} << QStringList{"full.iso"} << 4 << critical;
        QTest::newRow("a killed tool lets the run go on")
            << "9.00G" << "" << QStringList{"kill.iso", "other.iso"} << QStringList{"other.iso"} << -1 << 0;
        QTest::newRow("no row selected runs no command")
            << "9.00G" << "" << QStringList{} << QStringList{} << -1 << 0;
    }

    void checksAndToolFailures()
    {
        QFETCH(QString, free);
        QFETCH(QString, nextFree);
        QFETCH(QStringList, selected);
        QFETCH(QStringList, added);
        QFETCH(int, boxTitle);
        QFETCH(int, boxIcon);

        QVERIFY(app_->writeFakeTool(kFakeTool));
        QFile freeFile(app_->file(QStringLiteral("free.txt")));
        QVERIFY(freeFile.open(QIODevice::WriteOnly) && freeFile.write(free.toLatin1()) > 0);
        freeFile.close();
        QFile nextFile(app_->file(QStringLiteral("next-free.txt")));
        QVERIFY(nextFile.open(QIODevice::WriteOnly));
        nextFile.write(nextFree.toLatin1());
        nextFile.close();
        const QString dir = app_->folder(QStringLiteral("isos"));
        for (const char* name : {"a.iso", "b.iso", "full.iso", "kill.iso", "other.iso"})
            QVERIFY(testsupport::writeDisc(dir + QLatin1String(name), QStringLiteral("KTXX01"), "X"));

        auto w = startWindow();
        w->state.SelectedDrive = QStringLiteral("q: [fake]");
        kestrom::RefreshDriveList(*w, w->state.SelectedDrive);
        QVERIFY(w->LblStat->text().contains(QStringLiteral("Free Space: ") + free));
        w->state.IsoDir = dir;
        w->CmdSetIso->click();
        QVERIFY(w->state.IsoListValid);
        QCOMPARE(w->LstNew->count(), 5);
        selectFiles(*w, selected);
        w->CmdAdd->setEnabled(true);
        if (boxTitle >= 0)
            prompts_.answerMessage(common::MsgAnswer::Ok);
        w->CmdAdd->click();

        const QByteArray log = app_->read(QStringLiteral("adds.log"));
        QCOMPARE(QString::fromLatin1(log).split(QLatin1Char('\n'), Qt::SkipEmptyParts), added);
        if (boxTitle >= 0) {
            QCOMPARE(prompts_.asked().size(), std::size_t{1});
            QCOMPARE(prompts_.asked()[0].title, w->state.MessageTable[static_cast<std::size_t>(boxTitle)]);
            QCOMPARE(static_cast<int>(prompts_.asked()[0].icon), boxIcon);
        } else {
            QCOMPARE(prompts_.asked().size(), std::size_t{0});
        }
        verifyIdle(*w);
        verifyAddTime(*app_);
        QVERIFY(w->LblDone->text().isEmpty());
    }
};

QTEST_MAIN(AddRunTest)
#include "add_run_qtest.moc"
