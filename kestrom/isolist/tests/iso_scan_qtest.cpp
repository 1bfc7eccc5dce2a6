// The ISO scan on the window, offscreen, with the real wbfs_win over WBFS image files and real
// synthetic images: the scan with and without a drive, the figures of every kind of file, the
// re-estimate of "Only Gamepartition" and of dropped files, and names that cannot be decoded.
#include "kestrom/isolist/IsoListHandlers.h"
#include "kestrom/isolist/tests/IsoWindowFixture.h"
#include "testsupport/Programs.h"

#include <QAction>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include <cstdio>

using isotest::itemNamed;
using kestrom::Wbfs;

namespace {

const common::MsgAnswer kOk = common::MsgAnswer::Ok;

} // namespace

class IsoScanTest : public QObject, isotest::WindowTestBase {
    Q_OBJECT

private slots:
    void init() { QVERIFY(renew()); }

    void cleanup() { QCOMPARE(prompts.failures(), QStringList{}); }

    void scanWithoutDriveShowsTheBoxOnceAndListsNothing()
    {
        QVERIFY(app->copyRealTool());
        const QString dir = isotest::makeIsoFolder(*app);
        QVERIFY(!dir.isEmpty());
        auto w = startWindow();
        QVERIFY(w->state.SelectedDrive.isEmpty());

        // Before any scan both renames say that nothing was scanned.
        prompts.answerMessage(kOk).answerMessage(kOk);
        w->MnuRenameIso->trigger();
        w->RenIsoScreen->trigger();

        w->state.IsoDir = dir;
        prompts.answerMessage(kOk);
        w->CmdSetIso->click();

        QCOMPARE(prompts.asked().size(), std::size_t{3});
        for (std::size_t q = 0; q < 2; ++q) {
            QCOMPARE(prompts.asked()[q].title, w->state.MessageTable[35]);
            QCOMPARE(prompts.asked()[q].text, w->state.MessageTable[36] + "\r\n" + w->state.MessageTable[37]);
        }
        const common::AskedPrompt& box = prompts.asked()[2];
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
        QCOMPARE(prompts.asked().size(), std::size_t{3});

        // Scanned, but not against a drive: each rename names its own trouble.
        prompts.answerMessage(kOk).answerMessage(kOk);
        w->MnuRenameIso->trigger();
        w->RenIsoScreen->trigger();
        QCOMPARE(prompts.asked()[3].title, w->state.MessageTable[38]);
        QCOMPARE(prompts.asked()[3].text, w->state.MessageTable[39]);
        QCOMPARE(prompts.asked()[4].title, w->state.MessageTable[43]);
        QCOMPARE(prompts.asked()[4].text, w->state.MessageTable[44]);
    }

    void scanWithDriveEstimatesEveryKind()
    {
        QCOMPARE(isotest::attachDrive(*app), QString());
        const QString dir = isotest::makeIsoFolder(*app);
        QVERIFY(!dir.isEmpty());
        auto w = startWindow();
        QVERIFY(w->state.SelectedDrive.startsWith(QLatin1String("x:")));

        // No Isodir yet: the folder browser asks for one.
        prompts.answerFolder(dir.chopped(1));
        w->CmdSetIso->click();
        QCOMPARE(w->state.IsoDir, dir);
        QCOMPARE(prompts.asked().size(), std::size_t{1});
        QVERIFY(w->state.IsoListValid);
        QCOMPARE(w->state.IsoItems.size(), std::size_t{12});

        // An item's expected fields: a null text is not checked, an empty ID means none.
        struct Expected {
            const char* file;
            const char* id;
            const char* title;
            const char* size;
            const char* listName;
        };
        const Expected items[] = {
            {"Alpha Game.iso", "KTAL01", "Alpha Game", "0.02G", "Alpha Game.iso"},
            {"b'q;$(touch pwned) \"x\".iso", "KTBQ01", nullptr, nullptr, nullptr},
            {"Ünïcödé spiel.iso", "KTUN01", "Spiel ä", nullptr, nullptr},
            {"a_very_long_file_name_thirty.iso", "KTLN01", "A Title Of More Than Thirty...", nullptr,
             "a_very_long_file_name_th."},
            {"game.ciso", "KTCI01", "Ciso Game", "0.00G", nullptr},
            // Damaged files and archives stay without ID and are listed by their file name alone.
            {"short.iso", "", nullptr, nullptr, nullptr},
            {"tiny.ciso", "", nullptr, nullptr, nullptr},
            {"c.rar", "", nullptr, nullptr, nullptr},
            {"a.part01.rar", "", nullptr, nullptr, nullptr},
        };
        for (const Expected& e : items) {
            const kestrom::IsoItem* item = itemNamed(*w, QString::fromUtf8(e.file));
            QVERIFY2(item != nullptr, e.file);
            QCOMPARE(item->Id.text(), QLatin1String(e.id));
            QCOMPARE(item->Id.isAssigned(), *e.id != '\0');
            QCOMPARE(item->ScreenName.text(), item->Title.text());
            if (e.title)
                QCOMPARE(item->Title.text(), QString::fromUtf8(e.title).leftJustified(36));
            if (e.size)
                QCOMPARE(item->SizeText.text(), QLatin1String(e.size));
            if (e.listName)
                QCOMPARE(item->ListName.text(), QString::fromUtf8(e.listName).leftJustified(25));
        }
        QVERIFY(!QFile::exists(dir + QStringLiteral("pwned")) && !QFile::exists(QStringLiteral("pwned")));
    }

    void theScanShowsTheToolsOwnEstimate()
    {
        QCOMPARE(isotest::attachDrive(*app), QString());
        const QString dir = isotest::makeIsoFolder(*app);
        auto w = startWindow();
        QVERIFY(w->LblStat->text().contains(QLatin1String("Free Space")));
        w->state.IsoDir = dir;
        w->CmdSetIso->click();
        QVERIFY(w->state.IsoListValid);
        QVERIFY(w->LblDone->text().isEmpty());
        QVERIFY(w->Text1->toPlainText().contains(QLatin1String("estimating KTDP01 Deep Game...")));

        // The size is the tool's, byte for byte, for an image with data.
        const kestrom::IsoItem* alpha = itemNamed(*w, QStringLiteral("Alpha Game.iso"));
        QVERIFY(alpha != nullptr);
        QString direct;
        testsupport::runProgram(app->file(QStringLiteral("wbfs_win")),
                                {QStringLiteral("x"), QStringLiteral("estimate"), alpha->Path}, &direct);
        QVERIFY(direct.startsWith(QLatin1String("estimating KTAL01 Alpha Game...")));
        QCOMPARE(alpha->SizeText.text(), direct.right(7).left(5));
    }

    void onlyGamepartitionEstimatesAgainWithoutWalking()
    {
        QCOMPARE(isotest::attachDrive(*app), QString());
        const QString dir = isotest::makeIsoFolder(*app);
        auto w = startWindow();
        w->state.IsoDir = dir;
        w->CmdSetIso->click();
        QVERIFY(w->state.IsoListValid);
        QCOMPARE(w->LstNew->count(), 11);
        w->LstNew->item(0)->setSelected(true);
        const int estimates = isotest::countOf(w->Text1->toPlainText(), QStringLiteral("estimating "));
        QCOMPARE(estimates, 6);  // the six images; compressed images are read, not estimated

        QVERIFY(testsupport::writeDisc(dir + QStringLiteral("later.iso"), QStringLiteral("KTLT01"), "Later"));
        w->MnuAddOG->trigger();
        QVERIFY(!w->MnuAddOG->isChecked());
        QCOMPARE(isotest::countOf(w->Text1->toPlainText(), QStringLiteral("estimating ")), 2 * estimates);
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
        QCOMPARE(isotest::countOf(w->Text1->toPlainText(), QStringLiteral("estimating ")), 2 * estimates + 1);
        QCOMPARE(w->LstNew->count(), 12);
        QVERIFY(isotest::rowOfId(*w, QStringLiteral("KTLT01")) >= 0);
    }

    void filesWhoseNamesCannotBeDecodedAreNamedInOneNote()
    {
        QCOMPARE(isotest::attachDrive(*app), QString());
        const QString dir = app->folder(QStringLiteral("odd"));
        QVERIFY(testsupport::writeDisc(dir + QStringLiteral("good.iso"), QStringLiteral("KTGD01"), "Good Game"));
        // A name in Windows-1252 ("café"), not UTF-8, as a file copied from an old disk may have.
        const QByteArray raw = QFile::encodeName(dir) + QByteArray("caf\xe9.iso");
        QVERIFY(testsupport::writeDisc(dir + QStringLiteral("tmp.iso"), QStringLiteral("KTCF01"), "Cafe Game"));
        QCOMPARE(::rename(QFile::encodeName(dir + QStringLiteral("tmp.iso")).constData(), raw.constData()), 0);
        auto w = startWindow();
        w->state.IsoDir = dir;
        prompts.answerMessage(common::MsgAnswer::Ok);
        w->CmdSetIso->click();
        QCOMPARE(prompts.asked().size(), std::size_t{1});
        QVERIFY(prompts.asked()[0].text.contains(QStringLiteral("not valid UTF-8")));
        QVERIFY2(prompts.asked()[0].text.contains(QStringLiteral("caf")), qPrintable(prompts.asked()[0].text));
        QCOMPARE(w->state.IsoItems.size(), std::size_t{2});  // the good one is listed as before
    }
};

QTEST_MAIN(IsoScanTest)
#include "iso_scan_qtest.moc"
