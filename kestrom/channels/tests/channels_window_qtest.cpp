// The Create Channel menu on the window, offscreen, over a real WBFS image with the real
// wbfs_win, and the HBC files the build writes into the application folder.
#include "common/ScriptedPrompts.h"
#include "kestrom/core/StartupHandlers.h"
#include "kestrom/window/GameList.h"
#include "kestrom/window/Wbfs.h"
#include "testsupport/AppFolder.h"
#include "testsupport/Files.h"
#include "testsupport/Programs.h"
#include "testsupport/window/TestWindow.h"

#include <QAction>
#include <QDir>
#include <QImageReader>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using kestrom::Wbfs;
using testsupport::TestDisc;

namespace {

const QString kBuiltHbc = QStringLiteral(KESTROM_APP_DIR "/HBC/");

QStringList folderNames(const QString& path)
{
    return QDir(path).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class ChannelsWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::AppFolder> app_;
    common::ScriptedPrompts prompts_;

private slots:
    void init()
    {
        app_ = std::make_unique<testsupport::AppFolder>();
        QVERIFY(app_->isValid());
        prompts_ = common::ScriptedPrompts();
        QCOMPARE(app_->setUpDrive(QLatin1Char('x'), {{QStringLiteral("KTZB01"), QStringLiteral("Zebra & <Friends>"), 0},
                                                     {QStringLiteral("KTAP01"), QStringLiteral("Apple Test Game"), 0}}),
                 QString());
    }

    void cleanup()
    {
        QCOMPARE(prompts_.failures(), QStringList{});
        QCOMPARE(prompts_.pending(), std::size_t{0});
    }

    void theBuildWritesALoaderAndAnIcon()
    {
        const QByteArray dol = testsupport::readFile(kBuiltHbc + QStringLiteral("boot.dol"));
        QCOMPARE(dol.size(), 4096);
        QImageReader icon(kBuiltHbc + QStringLiteral("icon.png"));
        QCOMPARE(icon.format(), QByteArray("png"));
        QCOMPARE(icon.size(), QSize(128, 48));
        if (QStandardPaths::findExecutable(QStringLiteral("wit")).isEmpty())
            QSKIP("wit is not installed");
        QString dump;
        QCOMPARE(testsupport::runProgram(QStringLiteral("wit"), {QStringLiteral("DUMP"), kBuiltHbc + QStringLiteral("boot.dol")}, &dump), 0);
        QVERIFY2(dump.contains(QStringLiteral("File type:         DOL")), qPrintable(dump));
        QVERIFY2(dump.contains(QStringLiteral("80004000 ..  80004000 :         0 : entry point")), qPrintable(dump));
    }

    void foldersForAllOrSelectedGamesWithTheHbcFiles()
    {
        QVERIFY(QDir().mkpath(app_->file(QStringLiteral("HBC"))));
        for (const char* name : {"boot.dol", "icon.png"})
            QVERIFY(QFile::copy(kBuiltHbc + QLatin1String(name), app_->file(QStringLiteral("HBC/")) + QLatin1String(name)));
        auto w = kestrom::makeTestWindow(app_->path(), &prompts_);
        kestrom::Form_Load(*w);
        QCOMPARE(w->LstHD->count(), 2);

        // No channel directory: asked for this run only; cancelling makes nothing.
        QTemporaryDir sd;
        prompts_.answerFolder(QString()).answerFolder(sd.path());
        w->MnuCAllUSB->trigger();
        QCOMPARE(folderNames(sd.path()), QStringList{});
        w->MnuCAllUSB->trigger();
        QCOMPARE(folderNames(sd.path()), QStringList({"KTAP01", "KTZB01"}));
        QVERIFY(w->state.ChannelDirectory.isEmpty());
        QCOMPARE(testsupport::readFile(sd.filePath(QStringLiteral("KTAP01/boot.dol"))), testsupport::readFile(kBuiltHbc + QStringLiteral("boot.dol")));
        QCOMPARE(testsupport::readFile(sd.filePath(QStringLiteral("KTZB01/meta.xml"))),
                 QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\r\n<app>\r\n"
                            "  <name>Zebra &amp; &lt;Friends&gt;</name>\r\n"
                            "  <short_description>Load game from HD</short_description>\r\n"
                            "  <long_description>Loader done by Tarrel</long_description>\r\n</app>\r\n"));

        // The set directory, with a trailing "/", for the selected rows: none selected, nothing.
        QTemporaryDir other;
        prompts_.answerFolder(other.path() + QLatin1Char('/'));
        w->MnuSetChanDir->trigger();
        w->LstHD->clearSelection();
        w->MnuCSelUSB->trigger();
        QCOMPARE(folderNames(other.path()), QStringList{});
        w->LstHD->item(1)->setSelected(true);  // Zebra
        w->MnuCSelUSB->trigger();
        QCOMPARE(folderNames(other.path()), QStringList({"KTZB01"}));
        QCOMPARE(QDir(other.filePath(QStringLiteral("KTZB01"))).entryList(QDir::Files, QDir::Name),
                 QStringList({"boot.dol", "icon.png", "meta.xml"}));
    }
};

QTEST_MAIN(ChannelsWindowTest)
#include "channels_window_qtest.moc"
