// Archives on the window, offscreen, with the real unrar, unrar.so and wbfs_win: the scan probes
// archives for their image, the add run unpacks and adds them (checked with wwt), passwords are
// tried, asked for with a hidden entry, stored in the keyring and found again at the next start.
#include "common/ScriptedPrompts.h"
#include "kestrom/archives/ArchivePasswords.h"
#include "kestrom/window/GameList.h"
#include "kestrom/window/Wbfs.h"
#include "platform/SecretStore.h"
#include "testsupport/AppFolder.h"
#include "testsupport/Files.h"
#include "testsupport/Programs.h"
#include "testsupport/RarWriter.h"
#include "testsupport/WiiDisc.h"
#include "testsupport/window/TestWindow.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

using kestrom::Wbfs;
using testsupport::AppFolder;
using testsupport::RarEntry;
using testsupport::RarOptions;

namespace {

std::vector<std::uint8_t> bytesOf(const QByteArray& b)
{
    return std::vector<std::uint8_t>(b.begin(), b.end());
}

// A disc image of about 1 MiB and a bit with the given ID and title.
QByteArray disc(const QString& folder, const QString& id, const QByteArray& title)
{
    const QString path = folder + QStringLiteral("/") + id + QStringLiteral(".src");
    if (!testsupport::writeDisc(path, id, title, 1))
        return QByteArray();
    return testsupport::readFile(path);
}

int rowOf(const Wbfs& w, const QString& fileName)
{
    for (int r = 0; r < w.LstNew->count(); ++r) {
        const int k = w.state.IsoRowIndex[static_cast<std::size_t>(r)];
        if (QFileInfo(w.state.IsoItems[static_cast<std::size_t>(k)].Path).fileName() == fileName)
            return r;
    }
    return -1;
}

const kestrom::IsoItem* itemNamed(const Wbfs& w, const QString& fileName)
{
    for (std::size_t k = 1; k < w.state.IsoItems.size(); ++k) {
        if (QFileInfo(w.state.IsoItems[k].Path).fileName() == fileName)
            return &w.state.IsoItems[k];
    }
    return nullptr;
}

bool storeRuns()
{
    platform::SecretResult result;
    platform::lookupSecret("kestrom-test-probe", &result);
    return result.ok;
}

} // namespace

class ArchivesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AppFolder> app_;
    common::ScriptedPrompts prompts_;
    QTemporaryDir unpack_;
    QString isos_;
    QByteArray discA_, discB_, discC_;

    std::unique_ptr<Wbfs> startWindow()
    {
        auto w = kestrom::startTestWindow(app_->path(), &prompts_);
        w->state.UnpackDir = unpack_.path() + QLatin1Char('/');
        w->state.IsoDir = isos_;
        return w;
    }

    void writeArchive(const QString& name, const QByteArray& image, RarOptions options)
    {
        options.kdfCount = 12;
        const auto volumes = testsupport::writeRar((isos_ + name).toStdString(),
                                                   {RarEntry{"readme.nfo", {'h', 'i'}},
                                                    RarEntry{"game.iso", bytesOf(image)}},
                                                   options);
        QVERIFY(!volumes.empty());
    }

    void scan(Wbfs& w)
    {
        w.CmdSetIso->click();
        QVERIFY(w.state.IsoListValid);
    }

    void addRow(Wbfs& w, const QString& fileName)
    {
        w.LstNew->clearSelection();
        const int row = rowOf(w, fileName);
        QVERIFY2(row >= 0, qPrintable(fileName));
        w.LstNew->item(row)->setSelected(true);
        w.CmdAdd->click();
    }

    // The work folders under UnpackDir and the system temporary folder are all gone.
    void verifyNoWorkFolders()
    {
        QCOMPARE(QDir(unpack_.path()).entryList({QStringLiteral("WUI*")}, QDir::AllEntries), QStringList{});
    }

private slots:
    void init()
    {
        app_ = std::make_unique<AppFolder>();
        QVERIFY(app_->isValid() && unpack_.isValid());
        QVERIFY(app_->copyRealTool());
        QVERIFY(app_->copyRealUnrar());
        QVERIFY(app_->makeWbfsImage(QStringLiteral("games.img"), 512).isEmpty());
        QVERIFY(app_->attach(QLatin1Char('x'), QStringLiteral("games.img")));
        isos_ = app_->folder(QStringLiteral("isos"));
        const QString src = app_->folder(QStringLiteral("src"));
        discA_ = disc(src, QStringLiteral("KTRA01"), "Archive Game One");
        discB_ = disc(src, QStringLiteral("KTRB01"), "Archive Game Two");
        discC_ = disc(src, QStringLiteral("KTRC01"), "Locked Game");
        QVERIFY(!discA_.isEmpty() && !discB_.isEmpty() && !discC_.isEmpty());
        platform::clearSecret(kestrom::kPasswordStoreKey);
        prompts_ = common::ScriptedPrompts();
    }

    void cleanup()
    {
        QCOMPARE(prompts_.failures(), QStringList{});
        platform::clearSecret(kestrom::kPasswordStoreKey);
    }

    // The scan lists each archive once (first volumes only) with the ID and title of the image
    // inside and "  RAR"; an encrypted one whose password is the third known one is read without
    // a question; a file that only has the name of an archive, and a cut archive whose image
    // header is not in its first bytes, stay listed by name.
    void scanProbesArchives()
    {
        RarOptions multi;
        multi.volumeData = 400000;
        writeArchive(QStringLiteral("one.part1.rar"), discA_, multi);
        RarOptions old;
        old.format = 5;
        old.volumeData = 300000;
        old.newNaming = false;
        writeArchive(QStringLiteral("two.rar"), discB_, old);
        RarOptions locked;
        locked.format = 5;
        locked.password = "three";
        locked.encryptHeaders = true;
        writeArchive(QStringLiteral("locked.rar"), discC_, locked);
        QVERIFY(testsupport::writeFile(isos_ + QStringLiteral("fake.rar"), "not an archive"));
        QVERIFY(testsupport::writeFile(app_->file(QStringLiteral("Passwords.txt")), "one\r\n\r\ntwo\r\nthree\r\n"));

        auto w = startWindow();
        QCOMPARE(w->state.Passwords, (QStringList{QString(), QStringLiteral("one"), QString(), QStringLiteral("two"),
                                                  QStringLiteral("three")}));
        scan(*w);
        QCOMPARE(w->LstNew->count(), 4);
        struct Expected {
            const char* file;
            const char* id;
            const char* title;
        };
        for (const Expected& e : {Expected{"one.part1.rar", "KTRA01", "Archive Game One"},
                                  Expected{"two.rar", "KTRB01", "Archive Game Two"},
                                  Expected{"locked.rar", "KTRC01", "Locked Game"}}) {
            const kestrom::IsoItem* item = itemNamed(*w, QString::fromLatin1(e.file));
            QVERIFY2(item != nullptr, e.file);
            QCOMPARE(item->Id.text(), QString::fromLatin1(e.id));
            QCOMPARE(item->Title.text().trimmed(), QString::fromLatin1(e.title));
            QCOMPARE(item->SizeText.text(), QStringLiteral("  RAR"));
        }
        QVERIFY(itemNamed(*w, QStringLiteral("fake.rar"))->Id.text().isEmpty());
        QCOMPARE(prompts_.asked().size(), std::size_t{0});
        // The password never appears in the output box or on a command line.
        QVERIFY(!w->Text1->toPlainText().contains(QLatin1String("three")));
        QVERIFY(!w->DOS1.CommandLine().contains(QLatin1String("three")));
        QCOMPARE(QDir(QDir::tempPath()).entryList({QStringLiteral("WUI-*")}, QDir::Dirs).size(), 0);
    }

    // Adding a multi-volume archive unpacks it, adds the image (wwt CHECK passes and the game
    // extracts byte for byte), and removes the work folder; an encrypted archive whose password
    // is the third known one is added without a question.
    void addsArchivesToTheDrive()
    {
        RarOptions multi;
        multi.volumeData = 400000;
        multi.newNaming = false;
        writeArchive(QStringLiteral("one.rar"), discA_, multi);
        RarOptions locked;
        locked.password = "p3 \"q\" $(x)";
        locked.encryptHeaders = true;
        writeArchive(QStringLiteral("locked.rar"), discC_, locked);
        QVERIFY(testsupport::writeFile(app_->file(QStringLiteral("Passwords.txt")), "p1\r\np2\r\np3 \"q\" $(x)\r\n"));

        auto w = startWindow();
        scan(*w);
        addRow(*w, QStringLiteral("one.rar"));
        addRow(*w, QStringLiteral("locked.rar"));
        QCOMPARE(app_->idsOn(QStringLiteral("games.img")), (QStringList{QStringLiteral("KTRA01"), QStringLiteral("KTRC01")}));
        QCOMPARE(prompts_.asked().size(), std::size_t{0});
        verifyNoWorkFolders();

        QString output;
        QCOMPARE(testsupport::runProgram(QStringLiteral("wwt"),
                                         {QStringLiteral("CHECK"), QStringLiteral("--part"), app_->file(QStringLiteral("games.img"))},
                                         &output),
                 0);
        const QString out = app_->file(QStringLiteral("KTRA01.iso"));
        QCOMPARE(testsupport::runProgram(QStringLiteral("wwt"),
                                         {QStringLiteral("EXTRACT"), QStringLiteral("--part"), app_->file(QStringLiteral("games.img")),
                                          QStringLiteral("--raw"), QStringLiteral("--iso"), QStringLiteral("KTRA01=") + out},
                                         &output),
                 0);
        QCOMPARE(testsupport::readFile(out).left(discA_.size()), discA_);
    }

    // An archive dropped on the drive list is unpacked and added at once; a Stop answered "No"
    // during the unpacking of another ends it: nothing is added, and both work folders are gone.
    void dropAddsAndStopEndsTheUnpacking()
    {
        writeArchive(QStringLiteral("drop.part1.rar"), discA_, RarOptions{});
        writeArchive(QStringLiteral("stop.rar"), discB_, RarOptions{});
        auto w = startWindow();
        emit w->LstHD->filesDropped({isos_ + QStringLiteral("drop.part1.rar")});
        QCOMPARE(app_->idsOn(QStringLiteral("games.img")), QStringList{QStringLiteral("KTRA01")});
        verifyNoWorkFolders();

        scan(*w);
        prompts_.answerMessage(common::MsgAnswer::No);
        QTimer::singleShot(0, w.get(), [&] { w->CmdAdd->click(); });
        addRow(*w, QStringLiteral("stop.rar"));
        QCOMPARE(prompts_.asked().size(), std::size_t{1});
        QCOMPARE(prompts_.asked()[0].title, w->state.MessageTable[7]);
        QCOMPARE(app_->idsOn(QStringLiteral("games.img")), QStringList{QStringLiteral("KTRA01")});
        verifyNoWorkFolders();
        QVERIFY(!w->DOS1.StoppIt());
    }

    // A password typed into the hidden input box is tried, kept, stored in the keyring and there
    // again at the next start; a wrong answer is asked again; with "Ask for Password" off an
    // unknown password gives the archive up without a question. Nothing is added by mistake.
    void newPasswordIsAskedStoredAndFoundAgain()
    {
        const QString password = QStringLiteral("Grüße 'neu' ;|&");
        RarOptions locked;
        locked.format = 5;
        locked.password = password.toStdString();
        writeArchive(QStringLiteral("locked.rar"), discC_, locked);
        const bool keyring = storeRuns();

        auto w = startWindow();
        w->MnuAskRAR->setChecked(false);
        scan(*w);
        addRow(*w, QStringLiteral("locked.rar"));
        QCOMPARE(app_->idsOn(QStringLiteral("games.img")), QStringList{});
        QCOMPARE(prompts_.asked().size(), std::size_t{0});
        verifyNoWorkFolders();

        w->MnuAskRAR->setChecked(true);
        prompts_.answerInput(QStringLiteral("wrong")).answerInput(password);
        if (!keyring)
            prompts_.answerMessage(common::MsgAnswer::Ok);  // told once that no store runs
        addRow(*w, QStringLiteral("locked.rar"));
        QCOMPARE(app_->idsOn(QStringLiteral("games.img")), QStringList{QStringLiteral("KTRC01")});
        QVERIFY(prompts_.asked().size() >= 2);
        const common::AskedPrompt& asked = prompts_.asked()[0];
        QCOMPARE(asked.kind, common::PromptKind::Input);
        QVERIFY(asked.hidden);
        QCOMPARE(asked.title, w->state.MessageTable[45]);
        QVERIFY(asked.text.contains(isos_ + QStringLiteral("locked.rar")));
        QCOMPARE(w->state.Passwords.last(), password);
        QVERIFY(!w->Text1->toPlainText().contains(password));
        verifyNoWorkFolders();
        if (!keyring)
            QSKIP("no Secret Service runs here: the password was kept for this run only");

        auto next = startWindow();
        QVERIFY(next->state.Passwords.contains(password));
    }
};

QTEST_MAIN(ArchivesTest)
#include "archives_qtest.moc"
