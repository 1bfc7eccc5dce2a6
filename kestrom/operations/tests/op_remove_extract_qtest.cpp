// Remove, Extract ISO, Extract CISO and Format through the window, on a real WBFS image drive
// with the real wbfs_win.
#include "OperationWindowFixture.h"

#include "kestrom/operations/OperationHandlers.h"
#include "testsupport/Files.h"

#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QtTest>

using common::MsgAnswer;
using common::MsgButtons;
using common::MsgIcon;
using common::PromptKind;
using kestrom::optest::OperationWindowFixture;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// True when image starts with disc and holds only zeros after it.
bool isPaddedCopy(const QByteArray& image, const QByteArray& disc)
{
    if (image.size() < disc.size() || !image.startsWith(disc)) return false;
    for (qsizetype i = disc.size(); i < image.size(); ++i)
        if (image[i] != '\0') return false;
    return true;
}

} // namespace

class OpRemoveExtractTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Format runs the tool as a plain child, never in a terminal window.
        qunsetenv("DISPLAY");
        qunsetenv("WAYLAND_DISPLAY");
    }

    void removeTakesOnlyTheTopmostSelectedGameAndRereadsTheList()
    {
        OperationWindowFixture f;
        QVERIFY(f.valid());
        QVERIFY(f.addGames(3));
        auto& w = f.openWindow();
        QCOMPARE(w.LstHD->count(), 3);
        const int beta = f.driveRowOf(QStringLiteral("RBBB01"));
        const int gamma = f.driveRowOf(QStringLiteral("RCCC01"));
        f.selectDriveRows({beta, gamma});
        const int top = std::min(beta, gamma);
        const QString removed = w.LstHD->item(top)->text().left(6);

        kestrom::CmdDel_Click(w);

        QVERIFY(f.prompts.asked().empty());  // no question before removing
        QCOMPARE(w.LstHD->count(), 2);
        QCOMPARE(f.driveRowOf(removed), -1);
        const QString list = f.wbfs({QStringLiteral("list")});
        QVERIFY(!list.contains(removed));
        QVERIFY(list.contains(QStringLiteral("RAAA01")));
        QCOMPARE(w.LblDone->text(), QString());
        QCOMPARE(w.state.OutputMode, 0);
    }

    void extractsRoundTripByteForByteAndTakeTheChosenNames()
    {
        OperationWindowFixture f;
        QVERIFY(f.valid());
        const QString discPath = f.addGame(QStringLiteral("RXYZ01"), "Mario: Party / Deluxe");
        QVERIFY(!discPath.isEmpty());
        const QByteArray disc = readFile(discPath);
        auto& w = f.openWindow();
        QCOMPARE(w.LstHD->count(), 1);

        // The reference: the same game extracted by wwt.
        const QString reference = f.work(QStringLiteral("reference.iso"));
        QCOMPARE(OperationWindowFixture::run(QStringLiteral("wwt"),
                                             {QStringLiteral("EXTRACT"), QStringLiteral("-q"), QStringLiteral("--part"),
                                              f.imagePath(), QStringLiteral("--raw"), QStringLiteral("--iso"),
                                              QStringLiteral("RXYZ01=") + reference}),
                 0);

        // A blank in the file name: the tool writes the underscore form, which then gets the name.
        const QString chosenIso = f.work(QStringLiteral("My Game.iso"));
        f.prompts.answerSaveFile(chosenIso);
        f.selectDriveRows({0});
        kestrom::CmdExtr_Click(w);
        QVERIFY2(f.prompts.failures().isEmpty(), qPrintable(f.prompts.failures().join('\n')));
        QCOMPARE(f.prompts.asked().size(), std::size_t{1});
        const auto& dialog = f.prompts.asked()[0];
        QCOMPARE(dialog.kind, PromptKind::SaveFile);
        QCOMPARE(dialog.title, QStringLiteral("Extract ISO"));
        QCOMPARE(dialog.fileName, QStringLiteral("Mario Party  Deluxe.iso"));
        QCOMPARE(dialog.filter, QStringLiteral("ISO|*.iso"));
        QCOMPARE(dialog.defaultExtension, QStringLiteral("iso"));
        QVERIFY(dialog.promptOverwrite);
        QVERIFY(QFile::exists(chosenIso));
        QVERIFY(!QFile::exists(f.work(QStringLiteral("My_Game.iso"))));
        const QByteArray extracted = readFile(chosenIso);
        QCOMPARE(extracted, readFile(reference));
        QVERIFY(isPaddedCopy(extracted, disc));
        QVERIFY(w.Text1->toPlainText().contains(QStringLiteral("extracted RXYZ01")));
        QCOMPARE(w.LblDone->text(), QString());
        QCOMPARE(w.state.OutputMode, 0);
        QCOMPARE(w.LstHD->count(), 1);

        const QString chosenCiso = f.work(QStringLiteral("My Game.ciso"));
        f.prompts.answerSaveFile(chosenCiso);
        kestrom::CmdExtrCiso_Click(w);
        QCOMPARE(f.prompts.asked().back().title, QStringLiteral("Extract CISO"));
        QCOMPARE(f.prompts.asked().back().fileName, QStringLiteral("Mario Party  Deluxe.ciso"));
        QCOMPARE(f.prompts.asked().back().filter, QStringLiteral("CISO|*.ciso"));
        const QByteArray fromCiso = kestrom::optest::isoOfCiso(readFile(chosenCiso));
        QVERIFY(!fromCiso.isEmpty());
        QVERIFY(isPaddedCopy(extracted, fromCiso) || isPaddedCopy(fromCiso, extracted));
        QVERIFY(isPaddedCopy(fromCiso, disc));
    }

    void everySelectedGameIsAskedForInListOrderAndCancelStops()
    {
        OperationWindowFixture f;
        QVERIFY(f.valid());
        QVERIFY(f.addGames(3));
        auto& w = f.openWindow();
        f.selectDriveRows({0, 1, 2});
        f.prompts.answerSaveFile(f.work(QStringLiteral("first.iso"))).answerSaveFile(QString());
        kestrom::CmdExtr_Click(w);
        QCOMPARE(f.prompts.asked().size(), std::size_t{2});  // the third is never asked
        QCOMPARE(f.prompts.asked()[0].fileName, w.state.DriveGames[1].ScreenName.text().trimmed() + QStringLiteral(".iso"));
        QCOMPARE(f.prompts.asked()[1].fileName, w.state.DriveGames[2].ScreenName.text().trimmed() + QStringLiteral(".iso"));
        QVERIFY(QFile::exists(f.work(QStringLiteral("first.iso"))));
        QCOMPARE(QDir(f.work()).entryList({QStringLiteral("*.iso")}, QDir::Files).size(), 4);  // 3 discs + 1
    }

    void anExistingFinalNameKeepsTheImageUnderItsUnderscoreName()
    {
        OperationWindowFixture f;
        QVERIFY(f.valid());
        QVERIFY(!f.addGame(QStringLiteral("RAAA01"), "Alpha").isEmpty());
        auto& w = f.openWindow();
        const QString chosen = f.work(QStringLiteral("old game.iso"));
        QVERIFY(writeFile(chosen, "the user's older file"));
        f.prompts.answerSaveFile(chosen);  // the dialog had the user confirm the overwrite
        f.selectDriveRows({0});
        kestrom::CmdExtr_Click(w);
        QVERIFY(f.prompts.failures().isEmpty());
        QCOMPARE(readFile(chosen), QByteArray("the user's older file"));
        const QString kept = f.work(QStringLiteral("old_game.iso"));
        QVERIFY(QFile::exists(kept));
        QVERIFY(readFile(kept).startsWith("RAAA01"));
        QVERIFY(w.Text1->toPlainText().contains(kept));
    }

    void anExistingToolPathIsDeletedOnlyAfterYes_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("No keeps the file and stops") << false;
        QTest::newRow("Yes replaces the file") << true;
    }

    void anExistingToolPathIsDeletedOnlyAfterYes()
    {
        QFETCH(bool, yes);
        OperationWindowFixture f;
        QVERIFY(f.valid());
        QVERIFY(f.addGames(2));
        auto& w = f.openWindow();
        const QString toolPath = f.work(QStringLiteral("my_game.iso"));
        QVERIFY(writeFile(toolPath, "older"));
        f.selectDriveRows({0, 1});
        f.prompts.answerSaveFile(f.work(QStringLiteral("my game.iso")))
            .answerMessage(yes ? MsgAnswer::Yes : MsgAnswer::No);
        if (yes) f.prompts.answerSaveFile(QString());
        kestrom::CmdExtr_Click(w);
        QVERIFY2(f.prompts.failures().isEmpty(), qPrintable(f.prompts.failures().join('\n')));
        QVERIFY(f.prompts.asked().size() >= 2);
        const auto& question = f.prompts.asked()[1];
        QCOMPARE(question.kind, PromptKind::Message);
        QCOMPARE(question.text, QStringLiteral("ISO still exists.\r\nDelete old ") + toolPath);
        QCOMPARE(question.title, QStringLiteral("Extract"));
        QCOMPARE(question.buttons, MsgButtons::YesNo);
        QCOMPARE(question.icon, MsgIcon::Critical);
        if (!yes) {
            QCOMPARE(f.prompts.asked().size(), std::size_t{2});  // the second game is not asked
            QCOMPARE(readFile(toolPath), QByteArray("older"));
            QVERIFY(!QFile::exists(f.work(QStringLiteral("my game.iso"))));
        } else {
            QCOMPARE(f.prompts.asked().size(), std::size_t{3});
            QVERIFY(!QFile::exists(toolPath));
            QVERIFY(readFile(f.work(QStringLiteral("my game.iso"))).startsWith(
                w.LstHD->item(0)->text().left(6).toLatin1()));
        }
    }

    void aFolderThatCannotBeWrittenGivesMessage17AndTheNextGameIsStillAsked()
    {
        OperationWindowFixture f;
        QVERIFY(f.valid());
        QVERIFY(f.addGames(2));
        auto& w = f.openWindow();
        QVERIFY(QDir(f.work()).mkdir(QStringLiteral("new dir")));
        // The tool is given "new_dir", which does not exist.
        const QString chosen = f.work(QStringLiteral("new dir/game.iso"));
        const QString toolPath = f.work(QStringLiteral("new_dir/game.iso"));
        f.selectDriveRows({0, 1});
        f.prompts.answerSaveFile(chosen).answerMessage(MsgAnswer::Ok).answerSaveFile(QString());
        kestrom::CmdExtr_Click(w);
        QVERIFY2(f.prompts.failures().isEmpty(), qPrintable(f.prompts.failures().join('\n')));
        QCOMPARE(f.prompts.asked().size(), std::size_t{3});
        const auto& message = f.prompts.asked()[1];
        QCOMPARE(message.text, QStringLiteral("Cant write ") + toolPath);
        QCOMPARE(message.title, QStringLiteral("Extract"));
        QCOMPARE(message.icon, MsgIcon::Critical);
        QVERIFY(!QFile::exists(chosen));
        QVERIFY(!QFile::exists(toolPath));
    }

    void formatAsksTheQuestionThatFitsAndNoIsTheDefault()
    {
        OperationWindowFixture f;
        QVERIFY(f.valid());
        QVERIFY(!f.addGame(QStringLiteral("RAAA01"), "Alpha").isEmpty());
        auto& w = f.openWindow();
        QCOMPARE(w.LstHD->count(), 1);

        // Games in the list: "not empty", whatever the drive type, and what the drive holds.
        // No (the default) keeps them.
        f.prompts.answerMessage(MsgAnswer::No);
        kestrom::CmdFormat_Click(w);
        QCOMPARE(f.prompts.asked().size(), std::size_t{1});
        const auto& question = f.prompts.asked().front();
        QCOMPARE(question.text, QStringLiteral("Warning the drive is not empty\r\n"
                                               "This drive is not an empty WBFS drive. Everything on it will be lost:\r\n"
                                               "Size: 2.00 GiB (2147483648 bytes)\r\n"
                                               "WBFS with games on it\r\n"
                                               "Format drive C:\\"));
        QCOMPARE(question.title, QStringLiteral("Format with WBFS"));
        QCOMPARE(question.buttons, MsgButtons::YesNo);
        QCOMPARE(question.icon, MsgIcon::Critical);
        QCOMPARE(question.defaultAnswer, MsgAnswer::No);
        QVERIFY(f.wbfs({QStringLiteral("list")}).contains(QStringLiteral("RAAA01")));

        // Yes formats through the real tool and re-reads the list.
        f.prompts.answerMessage(MsgAnswer::Yes);
        kestrom::CmdFormat_Click(w);
        QCOMPARE(w.LstHD->count(), 0);
        QVERIFY(f.wbfs({QStringLiteral("list")}).contains(QStringLiteral("wbfs is empty")));
        QCOMPARE(OperationWindowFixture::run(QStringLiteral("wwt"),
                                             {QStringLiteral("CHECK"), QStringLiteral("-q"), QStringLiteral("--part"),
                                              f.imagePath()}),
                 0);

        // An empty removable drive (attached images are removable): no question at all.
        std::size_t asked = f.prompts.asked().size();
        kestrom::CmdFormat_Click(w);
        QCOMPARE(f.prompts.asked().size(), asked);
        QVERIFY(f.wbfs({QStringLiteral("list")}).contains(QStringLiteral("wbfs is empty")));

        // A game added since the list was read: the drive is asked about, not the stale list.
        QVERIFY(!f.addGame(QStringLiteral("RBBB01"), "Beta").isEmpty());
        QCOMPARE(w.LstHD->count(), 0);
        f.prompts.answerMessage(MsgAnswer::No);
        kestrom::CmdFormat_Click(w);
        QCOMPARE(f.prompts.asked().size(), asked + 1);
        QVERIFY(f.prompts.asked().back().text.contains(QStringLiteral("WBFS with games on it")));
        QVERIFY(f.wbfs({QStringLiteral("list")}).contains(QStringLiteral("RBBB01")));
    }

    void formatOfAnEmptyDriveThatIsNotRemovableAsksFirst()
    {
        OperationWindowFixture f;
        QVERIFY(f.valid());
        auto& w = f.openWindow();
        QCOMPARE(w.LstHD->count(), 0);
        w.state.SelectedDrive = QStringLiteral("q: [other]");  // no such removable drive
        f.prompts.answerMessage(MsgAnswer::Cancel);  // anything but Yes ends it
        kestrom::CmdFormat_Click(w);
        QCOMPARE(f.prompts.asked().size(), std::size_t{1});
        QCOMPARE(f.prompts.asked()[0].text,
                 QStringLiteral("THIS IS NO REMOVABLE DRIVE\r\n"
                                "This drive is not an empty WBFS drive. Everything on it will be lost:\r\n"
                                "What it holds could not be read\r\n"
                                "Format drive Q:\\"));
        QCOMPARE(f.prompts.asked()[0].title, QStringLiteral("Format with WBFS"));
        QCOMPARE(f.prompts.asked()[0].defaultAnswer, MsgAnswer::No);
    }
};

QTEST_MAIN(OpRemoveExtractTest)
#include "op_remove_extract_qtest.moc"
