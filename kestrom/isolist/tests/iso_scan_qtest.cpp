// The ISO collection on the window, offscreen, with the real wbfs_win over WBFS image files and
// real synthetic images: the scan with and without a drive, the list's sort, filters and layouts,
// the re-estimate of "Only Gamepartition", damaged files and tool output, and the renames.
#include "common/ScriptedPrompts.h"
#include "kestrom/core/StartupHandlers.h"
#include "kestrom/isolist/IsoListHandlers.h"
#include "kestrom/window/GameList.h"
#include "kestrom/window/Wbfs.h"
#include "testsupport/AppFolder.h"
#include "testsupport/Programs.h"
#include "testsupport/WiiDisc.h"
#include "testsupport/window/TestWindow.h"

#include <QAction>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>

#include <cstdio>
#include <memory>

using kestrom::Wbfs;
using testsupport::AppFolder;

namespace {

const common::MsgAnswer kOk = common::MsgAnswer::Ok;

// The item a row of LstNew shows.
const kestrom::IsoItem& itemOfRow(const Wbfs& w, int row)
{
    return w.state.IsoItems[static_cast<std::size_t>(w.state.IsoRowIndex[static_cast<std::size_t>(row)])];
}

// The row showing the item with the ID, -1 when none does.
int rowOfId(const Wbfs& w, const QString& id)
{
    for (int r = 0; r < w.LstNew->count(); ++r)
        if (itemOfRow(w, r).Id.text() == id)
            return r;
    return -1;
}

const kestrom::IsoItem* itemNamed(const Wbfs& w, const QString& fileName)
{
    for (std::size_t k = 1; k < w.state.IsoItems.size(); ++k)
        if (QFileInfo(w.state.IsoItems[k].Path).fileName() == fileName)
            return &w.state.IsoItems[k];
    return nullptr;
}

int countOf(const QString& text, const QString& word)
{
    return static_cast<int>(text.count(word));
}

} // namespace

class IsoScanTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AppFolder> app_;
    common::ScriptedPrompts prompts_;

    std::unique_ptr<Wbfs> startWindow()
    {
        auto w = kestrom::makeTestWindow(app_->path(), &prompts_);
        kestrom::Form_Load(*w);
        return w;
    }

    // A drive x holding the game KTON01, selected at start-up.
    void attachDrive()
    {
        QVERIFY(app_->copyRealTool());
        QCOMPARE(app_->makeWbfsImage(QStringLiteral("games.img"), 512), QString());
        const QString onDrive = app_->file(QStringLiteral("KTON01.iso"));
        QVERIFY(testsupport::writeDisc(onDrive, QStringLiteral("KTON01"), "On Drive Game"));
        QCOMPARE(app_->addToImage(QStringLiteral("games.img"), onDrive), QString());
        QVERIFY(QFile::remove(onDrive));
        QVERIFY(app_->attach(QLatin1Char('x'), QStringLiteral("games.img")));
    }

    // A folder of images with awkward names, damaged files, archives and a link loop.
    QString makeIsoFolder()
    {
        using testsupport::writeCiso;
        using testsupport::writeDisc;
        const QString dir = app_->folder(QStringLiteral("isos"));
        const QString sub = app_->folder(QStringLiteral("isos/sub"));
        bool ok = writeDisc(dir + QStringLiteral("Alpha Game.iso"), QStringLiteral("KTAL01"), "Alpha Game", 20)
                  && writeDisc(dir + QStringLiteral("b'q;$(touch pwned) \"x\".iso"), QStringLiteral("KTBQ01"), "Quote Game")
                  && writeDisc(dir + QStringLiteral("Ünïcödé spiel.iso"), QStringLiteral("KTUN01"), "Spiel \xE4")
                  && writeDisc(dir + QStringLiteral("ondrive.iso"), QStringLiteral("KTON01"), "On Drive Game")
                  && writeDisc(dir + QStringLiteral("a_very_long_file_name_thirty.iso"), QStringLiteral("KTLN01"),
                               "A Title Of More Than Thirty-One Characters")
                  && writeDisc(dir + QStringLiteral("e.part2.rar"), QStringLiteral("KTP201"), "Second Volume")
                  && writeDisc(sub + QStringLiteral("deep.iso"), QStringLiteral("KTDP01"), "Deep Game")
                  && writeCiso(dir + QStringLiteral("game.ciso"), QStringLiteral("KTCI01"), "Ciso Game", 4096)
                  && writeCiso(dir + QStringLiteral("tiny.ciso"), QStringLiteral("KTTC01"), "Tiny", 20);
        QFile shortImage(dir + QStringLiteral("short.iso"));
        ok = ok && shortImage.open(QIODevice::WriteOnly) && shortImage.write(QByteArray(100, 'x')) == 100;
        shortImage.close();
        for (const char* name : {"c.rar", "a.part01.rar", "a.part02.rar"}) {
            QFile archive(dir + QLatin1String(name));
            ok = ok && archive.open(QIODevice::WriteOnly) && archive.write(QByteArray("Rar!\x1a\x07", 6)) == 6;
        }
        ok = ok && QFile::link(dir, sub + QStringLiteral("loop"));
        return ok ? dir : QString();
    }

private slots:
    void init()
    {
        app_ = std::make_unique<AppFolder>();
        QVERIFY(app_->isValid());
        prompts_ = common::ScriptedPrompts();
    }

    void cleanup() { QCOMPARE(prompts_.failures(), QStringList{}); }

    void scanWithoutDriveShowsTheBoxOnceAndListsNothing()
    {
        QVERIFY(app_->copyRealTool());
        const QString dir = makeIsoFolder();
        QVERIFY(!dir.isEmpty());
        auto w = startWindow();
        QVERIFY(w->state.SelectedDrive.isEmpty());

        // Before any scan both renames say that nothing was scanned.
        prompts_.answerMessage(kOk).answerMessage(kOk);
        w->MnuRenameIso->trigger();
        w->RenIsoScreen->trigger();

        w->state.IsoDir = dir;
        prompts_.answerMessage(kOk);
        w->CmdSetIso->click();

        QCOMPARE(prompts_.asked().size(), std::size_t{3});
        for (std::size_t q = 0; q < 2; ++q) {
            QCOMPARE(prompts_.asked()[q].title, w->state.MessageTable[35]);
            QCOMPARE(prompts_.asked()[q].text, w->state.MessageTable[36] + "\r\n" + w->state.MessageTable[37]);
        }
        const common::AskedPrompt& box = prompts_.asked()[2];
        QCOMPARE(box.title, w->state.MessageTable[27]);
        QCOMPARE(box.text, QStringLiteral("No USB Drive selected\r\nTo get more Infos choose USB Drive"));
        QCOMPARE(box.icon, common::MsgIcon::Critical);

        QVERIFY(!w->state.IsoListValid);
        QCOMPARE(w->LstNew->count(), 0);
        QCOMPARE(w->state.IsoItems.size(), std::size_t{12});  // the found paths are kept
        // Collection order: images (own folder before the sub-folder), compressed images, archives.
        QStringList names;
        for (std::size_t k = 1; k < w->state.IsoItems.size(); ++k)
            names << QFileInfo(w->state.IsoItems[k].Path).fileName();
        QCOMPARE(names.mid(6), (QStringList{"deep.iso", "game.ciso", "tiny.ciso", "a.part01.rar", "c.rar"}));
        for (const QString& name : names.first(6))
            QVERIFY(name.endsWith(QLatin1String(".iso")));
        QVERIFY(!names.contains(QStringLiteral("e.part2.rar")));
        QVERIFY(!names.contains(QStringLiteral("a.part02.rar")));
        QVERIFY(!w->state.IsoItems[1].Id.isAssigned());
        for (QRadioButton* option : w->OpSort)
            QVERIFY(!option->isEnabled());
        QVERIFY(!w->CmdFill->isEnabled() && !w->CmdNotStick->isEnabled() && !w->Label4->isEnabled());
        QCOMPARE(w->state.EstimateFrom, 0);
        QVERIFY(w->LblDone->text().isEmpty());

        // With an empty list "Only Gamepartition" only flips its tick.
        w->MnuAddOG->trigger();
        QVERIFY(!w->MnuAddOG->isChecked());
        QCOMPARE(prompts_.asked().size(), std::size_t{3});

        // Scanned, but not against a drive: each rename names its own trouble.
        prompts_.answerMessage(kOk).answerMessage(kOk);
        w->MnuRenameIso->trigger();
        w->RenIsoScreen->trigger();
        QCOMPARE(prompts_.asked()[3].title, w->state.MessageTable[38]);
        QCOMPARE(prompts_.asked()[3].text, w->state.MessageTable[39]);
        QCOMPARE(prompts_.asked()[4].title, w->state.MessageTable[43]);
        QCOMPARE(prompts_.asked()[4].text, w->state.MessageTable[44]);
    }

    void scanWithDriveEstimatesEveryKind()
    {
        attachDrive();
        const QString dir = makeIsoFolder();
        QVERIFY(!dir.isEmpty());
        auto w = startWindow();
        QVERIFY(w->state.SelectedDrive.startsWith(QLatin1String("x:")));
        QVERIFY(w->LblStat->text().contains(QLatin1String("Free Space")));

        // No Isodir yet: the folder browser asks for one.
        prompts_.answerFolder(dir.chopped(1));
        w->CmdSetIso->click();
        QCOMPARE(w->state.IsoDir, dir);
        QCOMPARE(prompts_.asked().size(), std::size_t{1});
        QVERIFY(w->state.IsoListValid);

        // Every file found is listed; the list is sorted by file name.
        QStringList names;
        for (std::size_t k = 1; k < w->state.IsoItems.size(); ++k)
            names << QFileInfo(w->state.IsoItems[k].Path).fileName();
        QCOMPARE(names.size(), 11);

        // Figures of the real tool: the estimate, byte for byte, for an image with data.
        const kestrom::IsoItem* alpha = itemNamed(*w, QStringLiteral("Alpha Game.iso"));
        QVERIFY(alpha != nullptr);
        QString direct;
        testsupport::runProgram(app_->file(QStringLiteral("wbfs_win")),
                                {QStringLiteral("x"), QStringLiteral("estimate"), alpha->Path}, &direct);
        QVERIFY(direct.startsWith(QLatin1String("estimating KTAL01 Alpha Game...")));
        QCOMPARE(alpha->SizeText.text(), direct.right(7).left(5));
        QCOMPARE(alpha->SizeText.text(), QStringLiteral("0.02G"));
        QCOMPARE(alpha->Title.text(), QStringLiteral("Alpha Game").leftJustified(36));
        QCOMPARE(alpha->ScreenName.text(), alpha->Title.text());
        QCOMPARE(alpha->ListName.text(), QStringLiteral("Alpha Game.iso").leftJustified(25));

        const kestrom::IsoItem* quote = itemNamed(*w, QStringLiteral("b'q;$(touch pwned) \"x\".iso"));
        QVERIFY(quote != nullptr);
        QCOMPARE(quote->Id.text(), QStringLiteral("KTBQ01"));
        QVERIFY(!QFile::exists(dir + QStringLiteral("pwned")) && !QFile::exists(QStringLiteral("pwned")));
        const kestrom::IsoItem* unicode = itemNamed(*w, QStringLiteral("Ünïcödé spiel.iso"));
        QVERIFY(unicode != nullptr);
        QCOMPARE(unicode->Id.text(), QStringLiteral("KTUN01"));
        QCOMPARE(unicode->Title.text().trimmed(), QStringLiteral("Spiel ä"));
        const kestrom::IsoItem* longName = itemNamed(*w, QStringLiteral("a_very_long_file_name_thirty.iso"));
        QVERIFY(longName != nullptr);
        QCOMPARE(longName->ListName.text(), QStringLiteral("a_very_long_file_name_th."));
        QCOMPARE(longName->Title.text(), QStringLiteral("A Title Of More Than Thirty...").leftJustified(36));

        const kestrom::IsoItem* ciso = itemNamed(*w, QStringLiteral("game.ciso"));
        QVERIFY(ciso != nullptr);
        QCOMPARE(ciso->Id.text(), QStringLiteral("KTCI01"));
        QCOMPARE(ciso->Title.text().trimmed(), QStringLiteral("Ciso Game"));
        QCOMPARE(ciso->SizeText.text(), QStringLiteral("0.00G"));

        // Damaged files and archives stay without ID and are listed by their file name alone.
        for (const char* name : {"short.iso", "tiny.ciso", "c.rar", "a.part01.rar"}) {
            const kestrom::IsoItem* item = itemNamed(*w, QLatin1String(name));
            QVERIFY2(item != nullptr, name);
            QVERIFY2(!item->Id.isAssigned(), name);
        }

        // The rows: one per item, file name layout, count and controls.
        QCOMPARE(w->LstNew->count(), 11);
        QCOMPARE(w->LblNewNum->text(), QStringLiteral("11 Games"));
        const int alphaRow = rowOfId(*w, QStringLiteral("KTAL01"));
        QVERIFY(alphaRow >= 0);
        QCOMPARE(w->LstNew->item(alphaRow)->text(),
                 QStringLiteral("Alpha Game.iso").leftJustified(25) + " KTAL01 "
                     + QStringLiteral("Alpha Game").leftJustified(36) + " 0.02G");
        for (int r = 0; r < w->LstNew->count(); ++r) {
            const kestrom::IsoItem& item = itemOfRow(*w, r);
            if (!item.Id.isAssigned())
                QCOMPARE(w->LstNew->item(r)->text(), item.ListName.text() + " ");
        }
        for (QRadioButton* option : w->OpSort)
            QVERIFY(option->isEnabled());
        QVERIFY(w->CmdFill->isEnabled() && w->CmdNotStick->isEnabled() && w->Label4->isEnabled());
        QVERIFY(w->LblDone->text().isEmpty());
        QVERIFY(w->Text1->toPlainText().contains(QLatin1String("estimating KTDP01 Deep Game...")));

        // Selecting a row shows the total and enables Add; the selection survives a re-sort.
        QVERIFY(!w->CmdAdd->isEnabled());
        w->LstNew->item(alphaRow)->setSelected(true);
        QCOMPARE(w->LblTot->text(), QStringLiteral(" .02G"));
        QVERIFY(w->CmdAdd->isEnabled());

        w->OpSort[2]->click();
        QStringList screenNames;
        for (int r = 0; r < w->LstNew->count(); ++r)
            screenNames << itemOfRow(*w, r).ScreenName.text();
        QCOMPARE(screenNames.first(), QString());  // never estimated: first
        QStringList sorted = screenNames;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(screenNames, sorted);
        QCOMPARE(w->LstNew->selectedItems().size(), 1);
        QCOMPARE(itemOfRow(*w, w->LstNew->row(w->LstNew->selectedItems().first())).Id.text(), QStringLiteral("KTAL01"));

        // Only new games: the game on the drive has no row, and rows still map to their items.
        w->MnuChkNew->trigger();
        QCOMPARE(w->LstNew->count(), 10);
        QCOMPARE(w->LblNewNum->text(), QStringLiteral("10 Games"));
        QCOMPARE(rowOfId(*w, QStringLiteral("KTON01")), -1);
        for (int r = 0; r < w->LstNew->count(); ++r)
            QVERIFY(w->LstNew->item(r)->text().startsWith(itemOfRow(*w, r).ListName.text()));
        w->MnuChkNew->trigger();
        QCOMPARE(w->LstNew->count(), 11);

        // Hiding file names while IsoName is chosen switches to Game Name and disables IsoName.
        w->OpSort[0]->click();
        QVERIFY(w->OpSort[0]->isChecked());
        w->MnuHideFnames->trigger();
        QVERIFY(w->OpSort[2]->isChecked());
        QVERIFY(!w->OpSort[0]->isEnabled());
        const int hiddenRow = rowOfId(*w, QStringLiteral("KTAL01"));
        QCOMPARE(w->LstNew->item(hiddenRow)->text(),
                 QStringLiteral("KTAL01\t") + QStringLiteral("Alpha Game").leftJustified(36) + "\t\t"
                     + QString(14, QLatin1Char(' ')) + "0.02G");
        w->MnuHideFnames->trigger();
        QVERIFY(w->OpSort[0]->isEnabled() && w->OpSort[2]->isChecked());
    }

    void onlyGamepartitionEstimatesAgainWithoutWalking()
    {
        attachDrive();
        const QString dir = makeIsoFolder();
        auto w = startWindow();
        w->state.IsoDir = dir;
        w->CmdSetIso->click();
        QVERIFY(w->state.IsoListValid);
        QCOMPARE(w->LstNew->count(), 11);
        w->LstNew->item(0)->setSelected(true);
        const int estimates = countOf(w->Text1->toPlainText(), QStringLiteral("estimating "));
        QCOMPARE(estimates, 6);  // the six images; compressed images are read, not estimated

        QVERIFY(testsupport::writeDisc(dir + QStringLiteral("later.iso"), QStringLiteral("KTLT01"), "Later"));
        w->MnuAddOG->trigger();
        QVERIFY(!w->MnuAddOG->isChecked());
        QCOMPARE(countOf(w->Text1->toPlainText(), QStringLiteral("estimating ")), 2 * estimates);
        QCOMPARE(w->LstNew->count(), 11);  // the folder was not walked again
        QVERIFY(itemNamed(*w, QStringLiteral("later.iso")) == nullptr);
        QCOMPARE(w->LstNew->selectedItems().size(), 1);
        QCOMPARE(w->state.EstimateFrom, 0);

        // Files dropped on the list are estimated from their own number on.
        kestrom::IsoItem dropped;
        dropped.Path = dir + QStringLiteral("later.iso");
        w->state.IsoItems.push_back(dropped);
        w->state.EstimateFrom = static_cast<int>(w->state.IsoItems.size()) - 1;
        kestrom::estimateNewItems(*w);
        QCOMPARE(countOf(w->Text1->toPlainText(), QStringLiteral("estimating ")), 2 * estimates + 1);
        QCOMPARE(w->LstNew->count(), 12);
        QVERIFY(rowOfId(*w, QStringLiteral("KTLT01")) >= 0);
    }

    void damagedEstimateOutputLeavesTheItemUnestimated()
    {
        // A tool that confirms the drive but answers estimates with broken texts.
        QVERIFY(app_->writeFakeTool(
            "#!/bin/sh\n"
            "case \"$2\" in\n"
            "list) printf 'wbfs is empty\\r\\n' ;;\n"
            "info) printf 'total:  1.00G\\r\\nused:   0.00G\\r\\nfree:   1.00G\\r\\n' ;;\n"
            "estimate) case \"$3\" in\n"
            "  *nodots*) printf 'estimating KTND01 Title without dots\\r\\n1.00G\\r\\n' ;;\n"
            "  *cut*) printf 'estimating KT' ;;\n"
            "  *nosize*) printf 'estimating KTNS01 Title...' ;;\n"
            "  *empty*) ;;\n"
            "  *) printf 'estimating KTOK01 Good Game...\\r\\n1.50G\\r\\n' ;;\n"
            "  esac ;;\n"
            "esac\n"));
        const QString dir = app_->folder(QStringLiteral("isos"));
        for (const char* name : {"nodots.iso", "cut.iso", "nosize.iso", "empty.iso", "good.iso"})
            QVERIFY(testsupport::writeDisc(dir + QLatin1String(name), QStringLiteral("KTXX01"), "X"));
        auto w = startWindow();
        w->state.SelectedDrive = QStringLiteral("q: [fake]");
        w->state.IsoDir = dir;
        w->CmdSetIso->click();

        QVERIFY(w->state.IsoListValid);
        QCOMPARE(w->LstNew->count(), 5);
        for (const char* name : {"nodots.iso", "cut.iso", "nosize.iso", "empty.iso"}) {
            const kestrom::IsoItem* item = itemNamed(*w, QLatin1String(name));
            QVERIFY2(item != nullptr && !item->Id.isAssigned() && !item->SizeText.isAssigned(), name);
        }
        const kestrom::IsoItem* good = itemNamed(*w, QStringLiteral("good.iso"));
        QVERIFY(good != nullptr);
        QCOMPARE(good->Id.text(), QStringLiteral("KTOK01"));
        QCOMPARE(good->SizeText.text(), QStringLiteral("1.50G"));
    }

    void filesWhoseNamesCannotBeDecodedAreNamedInOneNote()
    {
        attachDrive();
        const QString dir = app_->folder(QStringLiteral("odd"));
        QVERIFY(testsupport::writeDisc(dir + QStringLiteral("good.iso"), QStringLiteral("KTGD01"), "Good Game"));
        // A name in Windows-1252 ("café"), not UTF-8, as a file copied from an old disk may have.
        const QByteArray raw = QFile::encodeName(dir) + QByteArray("caf\xe9.iso");
        QVERIFY(testsupport::writeDisc(dir + QStringLiteral("tmp.iso"), QStringLiteral("KTCF01"), "Cafe Game"));
        QCOMPARE(::rename(QFile::encodeName(dir + QStringLiteral("tmp.iso")).constData(), raw.constData()), 0);
        auto w = startWindow();
        w->state.IsoDir = dir;
        prompts_.answerMessage(common::MsgAnswer::Ok);
        w->CmdSetIso->click();
        QCOMPARE(prompts_.asked().size(), std::size_t{1});
        QVERIFY(prompts_.asked()[0].text.contains(QStringLiteral("not valid UTF-8")));
        QVERIFY2(prompts_.asked()[0].text.contains(QStringLiteral("caf")), qPrintable(prompts_.asked()[0].text));
        QCOMPARE(w->state.IsoItems.size(), std::size_t{2});  // the good one is listed as before
    }

    void aToolThatPrintsNothingConfirmsNoDrive()
    {
        QVERIFY(app_->writeFakeTool("#!/bin/sh\nexit 0\n"));
        const QString dir = app_->folder(QStringLiteral("isos"));
        QVERIFY(testsupport::writeDisc(dir + QStringLiteral("one.iso"), QStringLiteral("KTON01"), "One"));
        auto w = startWindow();
        w->state.SelectedDrive = QStringLiteral("q: [fake]");
        w->state.IsoDir = dir;
        prompts_.answerMessage(kOk);
        w->CmdSetIso->click();
        QCOMPARE(prompts_.asked().size(), std::size_t{1});
        QCOMPARE(prompts_.asked()[0].title, w->state.MessageTable[27]);
        QVERIFY(!w->state.IsoListValid);
        QCOMPARE(w->LstNew->count(), 0);
    }

    void renamesChangeTheFilesOfTheSelectedRows()
    {
        attachDrive();
        const QString dir = app_->folder(QStringLiteral("isos"));
        QVERIFY(testsupport::writeDisc(dir + QStringLiteral("Some File.ISO"), QStringLiteral("KTRN01"), "x"));
        QVERIFY(testsupport::writeDisc(dir + QStringLiteral("other.iso"), QStringLiteral("KTRS01"),
                                            "super mario: the game!"));
        QVERIFY(testsupport::writeDisc(dir + QStringLiteral("keep.iso"), QStringLiteral("KTKP01"), "Keep"));
        auto w = startWindow();
        w->state.IsoDir = dir;
        w->CmdSetIso->click();
        QCOMPARE(w->LstNew->count(), 3);

        w->LstNew->item(rowOfId(*w, QStringLiteral("KTRN01")))->setSelected(true);
        w->MnuRenameIso->trigger();
        QVERIFY(QFile::exists(dir + QStringLiteral("KTRN01.ISO")));
        QVERIFY(!QFile::exists(dir + QStringLiteral("Some File.ISO")));
        const int renamed = rowOfId(*w, QStringLiteral("KTRN01"));
        QVERIFY(w->LstNew->item(renamed)->text().startsWith(QLatin1String("KTRN01.ISO ")));
        QVERIFY(w->LstNew->item(renamed)->isSelected());

        w->LstNew->item(renamed)->setSelected(false);
        w->LstNew->item(rowOfId(*w, QStringLiteral("KTRS01")))->setSelected(true);
        w->RenIsoScreen->trigger();
        QVERIFY(QFile::exists(dir + QStringLiteral("Super Mario_ The Game_.iso")));
        QVERIFY(QFile::exists(dir + QStringLiteral("keep.iso")));
        QCOMPARE(itemOfRow(*w, rowOfId(*w, QStringLiteral("KTRS01"))).Path,
                 dir + QStringLiteral("Super Mario_ The Game_.iso"));
    }
};

QTEST_MAIN(IsoScanTest)
#include "iso_scan_qtest.moc"
