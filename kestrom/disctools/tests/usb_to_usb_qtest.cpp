// USB to USB through the window: games copied between two real WBFS image drives by the real
// wbfs_win, checked with wwt CHECK and against the original discs byte for byte.
#include "DiscToolsFixture.h"

#include "kestrom/disctools/DiscToolHandlers.h"
#include "kestrom/window/GameList.h"

#include <QLabel>
#include <QtTest>

using common::MsgAnswer;
using common::MsgIcon;
using common::PromptKind;
using kestrom::disctest::DiscToolsFixture;
using kestrom::disctest::extractWithWwt;
using kestrom::disctest::isPaddedCopy;

namespace {

const QStringList kIds{"RAAA01", "RBBB01", "RCCC01"};

// Source drive c: with three games (their discs kept in the application folder as ID.iso) and
// the window on it; d: an empty WBFS drive, e: a plain image without WBFS.
bool setUpDrives(DiscToolsFixture& f)
{
    if (!f.valid() || !f.app.makeWbfsImage(QStringLiteral("source.wbfs"), 64).isEmpty() ||
        !f.app.makeWbfsImage(QStringLiteral("target.wbfs"), 64).isEmpty() ||
        !f.app.makePlainImage(QStringLiteral("plain.img"), 8))
        return false;
    for (const QString& id : kIds) {
        const QString disc = f.app.file(id + QStringLiteral(".iso"));
        if (!testsupport::writeDisc(disc, id, "Game " + id.toLatin1(), 2) ||
            !f.app.addToImage(QStringLiteral("source.wbfs"), disc).isEmpty())
            return false;
    }
    return f.app.attach('c', QStringLiteral("source.wbfs")) &&
           f.app.attach('d', QStringLiteral("target.wbfs")) &&
           f.app.attach('e', QStringLiteral("plain.img"));
}

int rowOf(kestrom::Wbfs& w, const QString& id)
{
    for (int r = 0; r < w.LstHD->count(); ++r)
        if (w.LstHD->item(r)->text().startsWith(id))
            return r;
    return -1;
}

void selectGames(kestrom::Wbfs& w, const QStringList& ids)
{
    w.LstHD->clearSelection();
    for (const QString& id : ids)
        if (rowOf(w, id) >= 0)
            w.LstHD->item(rowOf(w, id))->setSelected(true);
}

} // namespace

class UsbToUsbTest : public QObject {
    Q_OBJECT

private slots:
    void copiesTheSelectedGamesToTheChosenDrive()
    {
        DiscToolsFixture f;
        QVERIFY(setUpDrives(f));
        // A temporary folder with a blank in its path reaches the tool all the same.
        const QString spaced = f.temp() + QStringLiteral("with blank");
        QVERIFY(QDir().mkpath(spaced));
        qputenv("TMPDIR", spaced.toUtf8());
        f.prompts.answerChoice(QStringLiteral("d: [target.wbfs]"));
        auto& w = f.openWindow();
        QCOMPARE(w.state.SelectedDrive.left(1), QStringLiteral("c"));
        selectGames(w, {"RAAA01", "RCCC01"});

        kestrom::MnuUSBtoUSB_Click(w);

        QVERIFY2(f.prompts.failures().isEmpty(), qPrintable(f.prompts.failures().join('\n')));
        const auto& chooser = f.prompts.asked().front();
        QCOMPARE(chooser.title, QStringLiteral("Select WBFS Drive"));
        QVERIFY(chooser.entries.contains(QStringLiteral("c: [source.wbfs]")));
        QVERIFY(chooser.entries.contains(QStringLiteral("e: [plain.img]")));
        QStringList copied = f.app.idsOn(QStringLiteral("target.wbfs"));
        copied.sort();
        QCOMPARE(copied, QStringList({"RAAA01", "RCCC01"}));
        QCOMPARE(testsupport::runProgram(QStringLiteral("wwt"),
                                         {QStringLiteral("CHECK"), QStringLiteral("--part"),
                                          f.app.file(QStringLiteral("target.wbfs"))}),
                 0);
        for (const QString& id : {QStringLiteral("RAAA01"), QStringLiteral("RCCC01")})
            QVERIFY2(isPaddedCopy(extractWithWwt(f.app.file(QStringLiteral("target.wbfs")), id, f.temp()),
                                  f.app.read(id + QStringLiteral(".iso"))),
                     qPrintable(id));
        QCOMPARE(f.app.idsOn(QStringLiteral("source.wbfs")), kIds);
        QVERIFY(QDir(spaced).isEmpty());                      // the temporary image is gone
        QCOMPARE(w.state.SelectedDrive.left(1), QStringLiteral("c"));  // the source stays selected
        QCOMPARE(rowOf(w, QStringLiteral("RBBB01")) >= 0, true);
    }

    void targetsThatAreNotWbfsOrNotChosenCopyNothing_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<bool>("toldNoWbfs");
        QTest::newRow("plain image") << QStringLiteral("e: [plain.img]") << true;
        QTest::newRow("nothing chosen") << QString() << false;
    }
    void targetsThatAreNotWbfsOrNotChosenCopyNothing()
    {
        QFETCH(QString, choice);
        QFETCH(bool, toldNoWbfs);
        DiscToolsFixture f;
        QVERIFY(setUpDrives(f));
        f.prompts.answerChoice(choice);
        if (toldNoWbfs)
            f.prompts.answerMessage(MsgAnswer::Ok);
        auto& w = f.openWindow();
        selectGames(w, kIds);

        kestrom::MnuUSBtoUSB_Click(w);

        QVERIFY2(f.prompts.failures().isEmpty(), qPrintable(f.prompts.failures().join('\n')));
        QCOMPARE(f.prompts.pending(), std::size_t{0});
        if (toldNoWbfs) {
            const auto& told = f.prompts.asked().back();
            QCOMPARE(told.text, QStringLiteral("Drive has no WBFS Format"));
            QCOMPARE(told.title, QStringLiteral("Select WBFS Drive"));
            QCOMPARE(told.icon, MsgIcon::Critical);
        }
        QCOMPARE(f.app.idsOn(QStringLiteral("target.wbfs")), QStringList());
        QVERIFY(QDir(f.temp()).isEmpty());
    }

    // No folder has room for a game this large: the question comes until the user gives up.
    void tooLittleRoomAsksForAnotherFolder_data()
    {
        QTest::addColumn<bool>("browse");
        QTest::newRow("Cancel") << false;
        QTest::newRow("OK, then the browser is cancelled") << true;
    }
    void tooLittleRoomAsksForAnotherFolder()
    {
        QFETCH(bool, browse);
        DiscToolsFixture f;
        QVERIFY(setUpDrives(f));
        f.prompts.answerChoice(QStringLiteral("d: [target.wbfs]"));
        if (browse)
            f.prompts.answerMessage(MsgAnswer::Ok).answerFolder(QString());
        else
            f.prompts.answerMessage(MsgAnswer::Cancel);
        auto& w = f.openWindow();
        selectGames(w, {"RBBB01"});
        w.state.DriveGames[static_cast<std::size_t>(rowOf(w, "RBBB01")) + 1].SizeText =
            QStringLiteral("9999G");

        kestrom::MnuUSBtoUSB_Click(w);

        QVERIFY2(f.prompts.failures().isEmpty(), qPrintable(f.prompts.failures().join('\n')));
        const auto& question = f.prompts.asked().at(1);
        QCOMPARE(question.text, QStringLiteral("Select a new Temporary Drive/Directory\r\n") + f.temp());
        QCOMPARE(question.buttons, common::MsgButtons::OkCancel);
        QCOMPARE(question.icon, MsgIcon::None);
        QCOMPARE(f.app.idsOn(QStringLiteral("target.wbfs")), QStringList());
    }
};

QTEST_MAIN(UsbToUsbTest)
#include "usb_to_usb_qtest.moc"
