// Format, Remove and Rename through the real window never write where they should not: a drive
// holding a file system is described before it is wiped, a device the system uses is refused
// with its reason, and a letter that now names another drive is refused.
#include "common/ScriptedPrompts.h"
#include "kestrom/drives/DriveHandlers.h"
#include "kestrom/operations/OperationHandlers.h"
#include "kestrom/window/GameList.h"
#include "kestrom/window/Wbfs.h"
#include "platform/Drives.h"
#include "testsupport/AppFolder.h"
#include "testsupport/LoopDevices.h"
#include "testsupport/WiiDisc.h"
#include "testsupport/window/TestWindow.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

using common::MsgAnswer;
using common::MsgButtons;
using common::MsgIcon;
using kestrom::Wbfs;

namespace {

// The entry Drives shows for a letter; empty when none.
QString entryOf(const Wbfs& w, QChar letter)
{
    for (int i = 0; i < w.Drives->count(); ++i)
        if (w.Drives->itemText(i).startsWith(QString(letter) + QLatin1Char(':'))) return w.Drives->itemText(i);
    return {};
}

// Selects a drive as a user's pick in the selector does.
void pick(Wbfs& w, QChar letter)
{
    const int index = w.Drives->findText(entryOf(w, letter));
    QVERIFY(index >= 0);
    w.Drives->setCurrentIndex(index);
}

QChar letterOfDevice(const QString& app, const QString& device)
{
    for (const platform::DriveEntry& d : platform::listDrives(app.toStdString()))
        if (d.path == device.toStdString()) return QChar(d.letter);
    return {};
}

bool holdsExt4(const QString& path)
{
    const QByteArray head = testsupport::firstBytes(path, 2048);
    return head.size() == 2048 && static_cast<unsigned char>(head[1080]) == 0x53 &&
           static_cast<unsigned char>(head[1081]) == 0xEF;
}

} // namespace

class DriveSafetyTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::AppFolder> app_;
    common::ScriptedPrompts prompts_;

    std::unique_ptr<Wbfs> startWindow()
    {
        // These tests work on real loop devices: the window lists this machine's drives.
        return kestrom::startTestWindow(app_->path(), &prompts_, {.shown = true, .systemDrives = true});
    }

private slots:
    void init()
    {
        app_ = std::make_unique<testsupport::AppFolder>();
        prompts_ = common::ScriptedPrompts();
        QVERIFY(app_->copyRealTool());
    }

    void formatSaysWhatAnExt4ImageHoldsAndNoKeepsIt()
    {
        QVERIFY(app_->makePlainImage(QStringLiteral("data.img"), 64));
        const QString image = app_->file(QStringLiteral("data.img"));
        QVERIFY(testsupport::makeExt4(image, QStringLiteral("MYDATA")));
        QVERIFY(app_->attach(QLatin1Char('e'), QStringLiteral("data.img")));
        auto w = startWindow();
        pick(*w, QLatin1Char('e'));
        QCOMPARE(w->LstHD->count(), 0);

        // A removable drive with no games listed was wiped without a word; now it is described.
        prompts_.answerMessage(MsgAnswer::No);
        w->CmdFormat->click();
        QCOMPARE(prompts_.asked().size(), std::size_t{1});
        const auto& question = prompts_.asked().front();
        QCOMPARE(question.text, QStringLiteral("This drive is not an empty WBFS drive. Everything on it will be lost:\r\n"
                                               "Size: 0.06 GiB (67108864 bytes)\r\n"
                                               "File system: ext4, label \"MYDATA\"\r\n"
                                               "Format drive E:\\"));
        QCOMPARE(question.title, QStringLiteral("Format with WBFS"));
        QCOMPARE(question.buttons, MsgButtons::YesNo);
        QCOMPARE(question.defaultAnswer, MsgAnswer::No);
        QVERIFY(holdsExt4(image));

        // Yes formats it; an empty WBFS drive is then formatted again without a question.
        prompts_.answerMessage(MsgAnswer::Yes);
        w->CmdFormat->click();
        QVERIFY(testsupport::firstBytes(image, 4).startsWith("WBFS"));
        QVERIFY(w->LblStat->text().contains(QStringLiteral("Free Space")));
        const std::size_t asked = prompts_.asked().size();
        w->CmdFormat->click();
        QCOMPARE(prompts_.asked().size(), asked);
    }

    void formatOfAMountedDeviceShowsWhyAndWritesNothing()
    {
        QVERIFY(app_->makePlainImage(QStringLiteral("mounted.img"), 64));
        const QString image = app_->file(QStringLiteral("mounted.img"));
        testsupport::LoopDevice loop(image);
        if (!loop.ok()) QSKIP(qPrintable(loop.why()));
        QVERIFY(testsupport::makeExt4(loop.path(), QStringLiteral("INUSE")));
        const QString folder = app_->folder(QStringLiteral("mnt"));
        testsupport::Mount mount(loop.path(), folder, testsupport::Mount::readOnly());
        QVERIFY2(mount.ok(), qPrintable(mount.why()));
        const QChar letter = letterOfDevice(app_->path(), loop.path());
        QVERIFY2(!letter.isNull(), "the loop device got no letter");

        auto w = startWindow();
        pick(*w, letter);
        const QByteArray before = testsupport::firstBytes(loop.path(), 4 << 20);
        prompts_.answerMessage(MsgAnswer::Ok);
        w->CmdFormat->click();

        QDir clean(folder);
        const QString reason = loop.path() + QStringLiteral(" is in use: mounted at ") +
                               clean.absolutePath() + QStringLiteral("; unmount it first");
        QCOMPARE(prompts_.asked().size(), std::size_t{1});  // the reason, not the Yes/No question
        QCOMPARE(prompts_.asked()[0].text, reason);
        QCOMPARE(prompts_.asked()[0].title, QStringLiteral("Format with WBFS"));
        QCOMPARE(prompts_.asked()[0].icon, MsgIcon::Critical);
        QCOMPARE(w->Text1->toPlainText().trimmed(), reason);
        QVERIFY(testsupport::firstBytes(loop.path(), 4 << 20) == before);
    }

    void writesThroughALetterThatNowNamesAnotherDriveAreRefused()
    {
        QCOMPARE(app_->makeWbfsImage(QStringLiteral("games.img"), 256,
                                     {{QStringLiteral("KTSF01"), QStringLiteral("Safe Game"), 0}}),
                 QString());
        QCOMPARE(app_->makeWbfsImage(QStringLiteral("other.img"), 256,
                                     {{QStringLiteral("KTOT01"), QStringLiteral("Other Game"), 0}}),
                 QString());
        QVERIFY(app_->attach(QLatin1Char('g'), QStringLiteral("games.img")));
        auto w = startWindow();
        pick(*w, QLatin1Char('g'));
        QCOMPARE(w->LstHD->count(), 1);
        w->LstHD->item(0)->setSelected(true);

        // Drive g: is given to another image while the window still shows the first one.
        QFile drives(app_->file(QStringLiteral("Drives.txt")));
        QVERIFY(drives.open(QIODevice::WriteOnly | QIODevice::Truncate));
        drives.write(("g: " + app_->file(QStringLiteral("other.img")) + "\n").toUtf8());
        drives.close();

        const QString refused = QStringLiteral(
            "Drive g: now names another device than the one listed; nothing was written. Pick the drive again.");
        kestrom::CmdDel_Click(*w);
        QCOMPARE(w->Text1->toPlainText().trimmed(), refused);
        QCOMPARE(app_->idsOn(QStringLiteral("other.img")), QStringList{QStringLiteral("KTOT01")});
        QCOMPARE(w->LstHD->count(), 1);  // the list shown is left as it was

        prompts_.answerMessage(MsgAnswer::Ok);
        kestrom::CmdRename_Click(*w);
        QCOMPARE(prompts_.asked().size(), std::size_t{1});  // no title asked for
        QCOMPARE(prompts_.asked()[0].text, refused);
        QCOMPARE(app_->idsOn(QStringLiteral("games.img")), QStringList{QStringLiteral("KTSF01")});

        prompts_.answerMessage(MsgAnswer::Ok);
        w->CmdFormat->click();
        QCOMPARE(prompts_.asked().size(), std::size_t{2});
        QCOMPARE(prompts_.asked()[1].text, refused);
        QCOMPARE(app_->idsOn(QStringLiteral("other.img")), QStringList{QStringLiteral("KTOT01")});
    }
};

QTEST_MAIN(DriveSafetyTest)
#include "drive_safety_qtest.moc"
