// Rename on a folder drive (games as files under wbfs/, attached through Drives.txt): the tool
// renames the game, its folder follows the new title, the list shows it, and nothing else on
// the folder drive or on the image drive beside it changes.
#include "OperationWindowFixture.h"
#include "testsupport/Files.h"

#include "kestrom/drives/DriveHandlers.h"
#include "kestrom/operations/OperationHandlers.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QtTest>

using common::PromptKind;
using kestrom::optest::OperationWindowFixture;
using testsupport::readFile;

namespace {

const QString kTool = QStringLiteral(KESTROM_APP_DIR "/wbfs_win");

// Every file under folder, by its path relative to folder, with its contents.
QMap<QString, QByteArray> filesUnder(const QString& folder)
{
    QMap<QString, QByteArray> files;
    QDir root(folder);
    QStringList pending{folder};
    while (!pending.isEmpty()) {
        const QDir dir(pending.takeFirst());
        for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (info.isDir()) pending << info.filePath();
            else files.insert(root.relativeFilePath(info.filePath()), readFile(info.filePath()));
        }
    }
    return files;
}

} // namespace

class FolderRenameTest : public QObject {
    Q_OBJECT

private slots:
    void renameOnAFolderDriveGoesThroughTheTool()
    {
        OperationWindowFixture f;
        QVERIFY(f.valid());
        QVERIFY(f.addGames(1));  // the image drive c: beside the folder drive
        const QString games = f.work(QStringLiteral("games"));
        QVERIFY(QDir().mkpath(games + QStringLiteral("/wbfs")));
        for (const auto& [id, title] : {std::pair{QStringLiteral("RFLA01"), QByteArray("Folder Alpha")},
                                        std::pair{QStringLiteral("RFLB01"), QByteArray("Folder Beta")}}) {
            QString output;
            QCOMPARE(OperationWindowFixture::run(kTool, {games, QStringLiteral("add"), f.makeDisc(id, title)}, &output), 0);
        }
        QFile drives(f.appFolder() + QStringLiteral("Drives.txt"));
        QVERIFY(drives.open(QIODevice::Append));
        drives.write("f: " + games.toUtf8() + "\n");
        drives.close();

        auto& w = f.openWindow();
        const int entry = w.Drives->findText(QStringLiteral("f:"), Qt::MatchStartsWith);
        QVERIFY(entry >= 0);
        w.Drives->setCurrentIndex(entry);
        w.state.SelectedDrive = w.Drives->itemText(entry);
        kestrom::RefreshDriveList(w, w.state.SelectedDrive);
        QVERIFY(f.driveRowOf(QStringLiteral("RFLB01")) >= 0);

        const QByteArray imageBefore = readFile(f.imagePath());
        QMap<QString, QByteArray> before = filesUnder(games);
        QVERIFY(before.contains(QStringLiteral("wbfs/Folder Beta [RFLB01]/RFLB01.wbfs")));
        f.selectDriveRows({f.driveRowOf(QStringLiteral("RFLB01"))});
        f.prompts.answerInput(QStringLiteral("Beta Renamed"));
        kestrom::CmdRename_Click(w);

        QVERIFY2(f.prompts.failures().isEmpty(), qPrintable(f.prompts.failures().join('\n')));
        QCOMPARE(f.prompts.asked().size(), std::size_t{1});
        QCOMPARE(f.prompts.asked()[0].kind, PromptKind::Input);
        QCOMPARE(f.prompts.asked()[0].text, QStringLiteral("Write a new name for \r\nFolder Beta\r\nMax 36 Char's"));

        // The game's file moved into the folder named after the new title; only its title bytes
        // changed, every other file is as it was, and so is the image drive.
        QMap<QString, QByteArray> after = filesUnder(games);
        const QByteArray renamed = after.take(QStringLiteral("wbfs/Beta Renamed [RFLB01]/RFLB01.wbfs"));
        const QByteArray original = before.take(QStringLiteral("wbfs/Folder Beta [RFLB01]/RFLB01.wbfs"));
        QVERIFY(!renamed.isEmpty());
        QCOMPARE(renamed.size(), original.size());
        QVERIFY(renamed.contains("Beta Renamed"));
        QCOMPARE(after, before);
        QVERIFY(readFile(f.imagePath()) == imageBefore);

        const int row = f.driveRowOf(QStringLiteral("RFLB01"));
        QVERIFY(row >= 0);
        QVERIFY(w.LstHD->item(row)->text().contains(QStringLiteral("Beta Renamed")));
        QVERIFY(w.LstHD->item(f.driveRowOf(QStringLiteral("RFLA01")))->text().contains(QStringLiteral("Folder Alpha")));
    }
};

QTEST_MAIN(FolderRenameTest)
#include "folder_rename_qtest.moc"
