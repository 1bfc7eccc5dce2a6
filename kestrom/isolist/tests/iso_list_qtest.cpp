// The ISO list on the window after a real scan: its rows in both layouts, the sort options, the
// selection total, the filter of games already on the drive, and the renames of image files.
#include "kestrom/isolist/tests/IsoWindowFixture.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include <algorithm>

using isotest::itemOfRow;
using isotest::rowOfId;
using kestrom::Wbfs;

class IsoListTest : public QObject, isotest::WindowTestBase {
    Q_OBJECT

    // A window whose scan of the isos folder against drive x passed; nullptr when it did not.
    std::unique_ptr<Wbfs> scannedWindow()
    {
        const QString dir = isotest::makeIsoFolder(*app);
        if (!isotest::attachDrive(*app).isEmpty() || dir.isEmpty())
            return nullptr;
        auto w = startWindow();
        w->state.IsoDir = dir;
        w->CmdSetIso->click();
        if (!w->state.IsoListValid)
            return nullptr;
        return w;
    }

private slots:
    void init() { QVERIFY(renew()); }

    void cleanup() { QCOMPARE(prompts.failures(), QStringList{}); }

    void rowsShowTheirItemsInTheFileNameLayout()
    {
        auto w = scannedWindow();
        QVERIFY(w);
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
    }

    void aSelectedRowShowsItsTotalAndStaysSelectedThroughASort()
    {
        auto w = scannedWindow();
        QVERIFY(w);
        QVERIFY(!w->CmdAdd->isEnabled());
        w->LstNew->item(rowOfId(*w, QStringLiteral("KTAL01")))->setSelected(true);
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
    }

    void onlyNewGamesLeaveOutTheGamesOnTheDrive()
    {
        auto w = scannedWindow();
        QVERIFY(w);
        w->MnuChkNew->trigger();
        QCOMPARE(w->LstNew->count(), 10);
        QCOMPARE(w->LblNewNum->text(), QStringLiteral("10 Games"));
        QCOMPARE(rowOfId(*w, QStringLiteral("KTON01")), -1);
        // The rows left still map to their own items.
        for (int r = 0; r < w->LstNew->count(); ++r)
            QVERIFY(w->LstNew->item(r)->text().startsWith(itemOfRow(*w, r).ListName.text()));
        w->MnuChkNew->trigger();
        QCOMPARE(w->LstNew->count(), 11);
    }

    void hidingFileNamesSwitchesFromIsoNameToGameName()
    {
        auto w = scannedWindow();
        QVERIFY(w);
        w->OpSort[0]->click();
        QVERIFY(w->OpSort[0]->isChecked());
        w->MnuHideFnames->trigger();
        QVERIFY(w->OpSort[2]->isChecked());
        QVERIFY(!w->OpSort[0]->isEnabled());
        QCOMPARE(w->LstNew->item(rowOfId(*w, QStringLiteral("KTAL01")))->text(),
                 QStringLiteral("KTAL01\t") + QStringLiteral("Alpha Game").leftJustified(36) + "\t\t"
                     + QString(14, QLatin1Char(' ')) + "0.02G");
        w->MnuHideFnames->trigger();
        QVERIFY(w->OpSort[0]->isEnabled() && w->OpSort[2]->isChecked());
    }

    void renamesChangeTheFilesOfTheSelectedRows()
    {
        QCOMPARE(isotest::attachDrive(*app), QString());
        const QString dir = app->folder(QStringLiteral("isos"));
        QVERIFY(testsupport::writeDisc(dir + QStringLiteral("Some File.ISO"), QStringLiteral("KTRN01"), "x"));
        QVERIFY(testsupport::writeDisc(dir + QStringLiteral("other.iso"), QStringLiteral("KTRS01"),
                                            "super mario: the game!"));
        QVERIFY(testsupport::writeDisc(dir + QStringLiteral("keep.iso"), QStringLiteral("KTKP01"), "Keep"));
        auto w = startWindow();
        w->state.IsoDir = dir;
        w->CmdSetIso->click();
        QCOMPARE(w->LstNew->count(), 3);

        w->LstNew->item(isotest::rowOfId(*w, QStringLiteral("KTRN01")))->setSelected(true);
        w->MnuRenameIso->trigger();
        QVERIFY(QFile::exists(dir + QStringLiteral("KTRN01.ISO")));
        QVERIFY(!QFile::exists(dir + QStringLiteral("Some File.ISO")));
        const int renamed = isotest::rowOfId(*w, QStringLiteral("KTRN01"));
        QVERIFY(w->LstNew->item(renamed)->text().startsWith(QLatin1String("KTRN01.ISO ")));
        QVERIFY(w->LstNew->item(renamed)->isSelected());

        w->LstNew->item(renamed)->setSelected(false);
        w->LstNew->item(isotest::rowOfId(*w, QStringLiteral("KTRS01")))->setSelected(true);
        w->RenIsoScreen->trigger();
        QVERIFY(QFile::exists(dir + QStringLiteral("Super Mario_ The Game_.iso")));
        QVERIFY(QFile::exists(dir + QStringLiteral("keep.iso")));
        QCOMPARE(isotest::itemOfRow(*w, isotest::rowOfId(*w, QStringLiteral("KTRS01"))).Path,
                 dir + QStringLiteral("Super Mario_ The Game_.iso"));
    }
};

QTEST_MAIN(IsoListTest)
#include "iso_list_qtest.moc"
