// Rename through the window on a real image drive, checked with wbfs_win and wwt afterwards,
// and the drives and slots on which the rename must write nothing.
#include "OperationWindowFixture.h"
#include "testsupport/Files.h"

#include "kestrom/operations/OperationHandlers.h"

#include <QFile>
#include <QtTest>

using common::MsgIcon;
using common::PromptKind;
using kestrom::optest::OperationWindowFixture;
using testsupport::readFile;

namespace {

// What wwt lists as the title of the game.
QString wwtTitleOf(const QString& image, const QString& id)
{
    // wwt prints a title's 8-bit bytes as they are on the disc.
    QProcess wwt;
    // The title is read with wwt and not with the tool under test, so a wrong write cannot be
    // hidden by a matching wrong read.
    wwt.start(QStringLiteral("wwt"), {QStringLiteral("LIST"), QStringLiteral("--part"), image});
    wwt.waitForFinished(60000);
    const QString output = QString::fromLatin1(wwt.readAllStandardOutput());
    // The ID takes the first six characters of a line, so mid(6) leaves the title with its
    // padding, which trimmed() removes. An ID that is not listed gives an empty string.
    for (const QString& line : output.split(QLatin1Char('\n')))
        if (line.startsWith(id)) return line.mid(6).trimmed();
    return QString();
}

// Reads at most the first 4 MiB (4 << 20 = 4194304 bytes), which include the head, the disc table
// and the header copies that the tests below damage. A file that cannot be opened gives an empty
// array.
QByteArray metadataOf(const QString& image)
{
    QFile file(image);
    return file.open(QIODevice::ReadOnly) ? file.read(4 << 20) : QByteArray();
}

} // namespace

// The tests compare the drive before and after the click. A good title must change one game and
// leave its neighbours as they were; a refused title or a damaged drive must leave the metadata
// byte for byte the same.
class OpRenameTest : public QObject {
    Q_OBJECT

private slots:
    void renameWritesTheNewTitleOnTheDrive_data()
    {
        QTest::addColumn<QString>("newTitle");
        QTest::newRow("shorter, with a Windows-1252 letter") << QStringLiteral("Caf\u00e9");
        // 26 letters and 10 digits make 36, the longest title that is accepted.
        QTest::newRow("exactly 36 characters") << QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    }

    void renameWritesTheNewTitleOnTheDrive()
    {
        QFETCH(QString, newTitle);
        OperationWindowFixture f;
        QVERIFY(f.valid());
        QVERIFY(!f.addGame(QStringLiteral("RAAA01"), "Alpha").isEmpty());
        // The old title has 26 characters. When a 4-letter one replaces it, the other 22 must be
        // cleared, or their tail would still show in the listing. The game is added between two
        // others, so a write to the wrong slot would show in one of them.
        QVERIFY(!f.addGame(QStringLiteral("RBBB01"), "Beta with a long old title").isEmpty());
        QVERIFY(!f.addGame(QStringLiteral("RCCC01"), "Gamma").isEmpty());
        auto& w = f.openWindow();
        f.selectDriveRows({f.driveRowOf(QStringLiteral("RBBB01"))});
        f.prompts.answerInput(newTitle);

        kestrom::CmdRename_Click(w);

        QVERIFY2(f.prompts.failures().isEmpty(), qPrintable(f.prompts.failures().join('\n')));
        QCOMPARE(f.prompts.asked().size(), std::size_t{1});
        const auto& question = f.prompts.asked()[0];
        QCOMPARE(question.kind, PromptKind::Input);
        QCOMPARE(question.text, QStringLiteral("Write a new name for \r\nBeta with a long old title\r\nMax 36 Char's"));
        QCOMPARE(question.title, QStringLiteral("Rename Game"));
        QCOMPARE(question.initial, QString());
        QVERIFY(f.wbfs({QStringLiteral("list")}).contains(QStringLiteral("RBBB01")));
        QCOMPARE(wwtTitleOf(f.imagePath(), QStringLiteral("RBBB01")), newTitle);
        QCOMPARE(wwtTitleOf(f.imagePath(), QStringLiteral("RAAA01")), QStringLiteral("Alpha"));
        QCOMPARE(wwtTitleOf(f.imagePath(), QStringLiteral("RCCC01")), QStringLiteral("Gamma"));
        // The list was read again and shows the new title.
        const int row = f.driveRowOf(QStringLiteral("RBBB01"));
        // driveRowOf gives -1 for an ID that is not in the list, so the row is checked before
        // item() is used.
        QVERIFY(row >= 0);
        QVERIFY(w.LstHD->item(row)->text().contains(newTitle));
        QCOMPARE(OperationWindowFixture::run(QStringLiteral("wwt"),
                                             {QStringLiteral("CHECK"), QStringLiteral("-q"), QStringLiteral("--part"),
                                              f.imagePath()}),
                 0);
    }

    void refusedTitlesWriteNothing_data()
    {
        QTest::addColumn<QString>("newTitle");
        QTest::addColumn<QString>("message");  // empty: no message, cancelled
        QTest::newRow("cancel") << QString() << QString();
        // One character over the limit: 26 letters and 11 digits, since the 0 comes twice.
        QTest::newRow("37 characters") << QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ01234567890")
                                       << QStringLiteral("New Name is to long\r\nMax 36 Char\u00b4s");
        // The Greek letter has no code in Windows-1252, so the title cannot be stored. The
        // expected text is just that letter: the message has to name the character that was
        // refused.
        QTest::newRow("a character outside Windows-1252") << QStringLiteral("Title \u03a9") << QStringLiteral("\u03a9");
    }

    void refusedTitlesWriteNothing()
    {
        QFETCH(QString, newTitle);
        QFETCH(QString, message);
        OperationWindowFixture f;
        QVERIFY(f.valid());
        QVERIFY(!f.addGame(QStringLiteral("RAAA01"), "Alpha").isEmpty());
        auto& w = f.openWindow();
        const QByteArray before = metadataOf(f.imagePath());
        f.selectDriveRows({0});
        f.prompts.answerInput(newTitle);
        if (!message.isEmpty()) f.prompts.answerMessage(common::MsgAnswer::Ok);
        kestrom::CmdRename_Click(w);
        QVERIFY2(f.prompts.failures().isEmpty(), qPrintable(f.prompts.failures().join('\n')));
        // A cancelled input is the only prompt, while a refused title brings a message as the
        // second. The u suffix is needed: braces do not allow a signed value known only at run
        // time to become a std::size_t.
        QCOMPARE(f.prompts.asked().size(), std::size_t{message.isEmpty() ? 1u : 2u});
        if (!message.isEmpty()) {
            const auto& box = f.prompts.asked()[1];
            QVERIFY2(box.text.contains(message), qPrintable(box.text));
            QCOMPARE(box.title, QStringLiteral("Rename Game"));
            QCOMPARE(box.icon, MsgIcon::Critical);
        }
        QVERIFY(metadataOf(f.imagePath()) == before);
        QCOMPARE(wwtTitleOf(f.imagePath(), QStringLiteral("RAAA01")), QStringLiteral("Alpha"));
    }

    void damagedDrivesAndWrongSlotsAreToldAndNeverWritten_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("head magic damaged") << QStringLiteral("head");
        QTest::newRow("disc table cleared") << QStringLiteral("table");
        QTest::newRow("header copy of another game") << QStringLiteral("header");
        QTest::newRow("list position beyond the used slots") << QStringLiteral("position");
        QTest::newRow("drive cannot be read") << QStringLiteral("gone");
    }

    // Each row breaks one thing that ties the listed game to its place on the drive. The handler
    // has to notice this before it asks for a name, so a single message is expected in each case.
    void damagedDrivesAndWrongSlotsAreToldAndNeverWritten()
    {
        QFETCH(QString, damage);
        OperationWindowFixture f;
        QVERIFY(f.valid());
        QVERIFY(f.addGames(2));
        auto& w = f.openWindow();
        QCOMPARE(w.LstHD->count(), 2);

        // The damage happens after the list was read, as when a drive changes under the window.
        QFile image(f.imagePath());
        QVERIFY(image.open(QIODevice::ReadWrite));
        const int slotSectors = 19;  // 2 MiB blocks on this partition (as wwt counts them)
        if (damage == QLatin1String("head")) {
            image.seek(0);
            image.write("XBFS");
        } else if (damage == QLatin1String("table")) {
            // The disc table begins at byte 12 with one byte for each slot. Two zeros clear the
            // slots of both games, although the window still lists them.
            image.seek(12);
            image.write(QByteArray(2, '\0'));
        } else if (damage == QLatin1String("header")) {
            // Sector 0 holds the head, and slot 0 takes the 19 sectors after it. Slot 1 therefore
            // starts at sector 20, which is byte 512 x 20 = 10240.
            image.seek(512 * (1 + slotSectors));  // slot 1: RBBB01's header copy
            image.write("RZZZ01");
        } else if (damage == QLatin1String("position")) {
            // This changes the window's memory only and leaves the drive intact. With two games on
            // the drive, position 7 points past the slots in use.
            for (auto& game : w.state.DriveGames)
                if (game.Id.text() == QLatin1String("RBBB01")) game.ListPosition = 7;
        }
        // Closing flushes the buffered bytes, so that the snapshot taken next, through another
        // QFile, already contains the damage.
        image.close();
        const QByteArray before = metadataOf(f.imagePath());
        // The image is moved only after the snapshot, which could not be read from the old path
        // any more.
        if (damage == QLatin1String("gone")) QVERIFY(QFile::rename(f.imagePath(), f.imagePath() + ".away"));

        f.selectDriveRows({f.driveRowOf(QStringLiteral("RBBB01"))});
        f.prompts.answerMessage(common::MsgAnswer::Ok);
        kestrom::CmdRename_Click(w);

        // Told at once; the new name is never asked for, nothing is written.
        QVERIFY2(f.prompts.failures().isEmpty(), qPrintable(f.prompts.failures().join('\n')));
        QCOMPARE(f.prompts.asked().size(), std::size_t{1});
        QCOMPARE(f.prompts.asked()[0].kind, PromptKind::Message);
        QCOMPARE(f.prompts.asked()[0].title, QStringLiteral("Rename Game"));
        QVERIFY(!f.prompts.asked()[0].text.isEmpty());
        if (damage == QLatin1String("gone")) {
            // Opening a missing image for writing could create an empty file, so the old path must
            // still be vacant after the attempt.
            QVERIFY(!QFile::exists(f.imagePath()));
            QVERIFY(metadataOf(f.imagePath() + ".away") == before);
        } else {
            QVERIFY(metadataOf(f.imagePath()) == before);
        }
    }
};

QTEST_MAIN(OpRenameTest)
#include "op_rename_qtest.moc"
