// Fill Up, Not on PC, Not on USB and files dragged onto the two lists, with real QMimeData
// file URLs, on a real image drive.
#include "OperationWindowFixture.h"

#include "kestrom/operations/OperationHandlers.h"

#include <QDir>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>
#include <QtTest>

using kestrom::IsoItem;
using kestrom::optest::OperationWindowFixture;

namespace {

struct Shown {
    const char* id;
    const char* size;
};

// Shows these images in the ISO list, one row per item, in the given order.
void showIsoList(kestrom::Wbfs& w, std::initializer_list<Shown> rows)
{
    w.state.IsoItems = kestrom::IsoItemList{IsoItem{}};
    w.state.IsoRowIndex.clear();
    w.LstNew->clear();
    for (const Shown& row : rows) {
        IsoItem item;
        item.Id = QString::fromLatin1(row.id);
        item.Title = QStringLiteral("Title ") + QString::fromLatin1(row.id);
        item.ScreenName = item.Title.text();
        item.SizeText = QString::fromLatin1(row.size);
        item.Path = QStringLiteral("/games/%1.iso").arg(QString::fromLatin1(row.id));
        w.state.IsoRowIndex.push_back(static_cast<int>(w.state.IsoItems.size()));
        w.state.IsoItems.push_back(item);
        w.LstNew->addItem(item.Id.text() + QLatin1Char(' ') + item.Title.text() + QLatin1Char(' ') + item.SizeText.text());
    }
    w.state.IsoListValid = true;
}

std::vector<bool> selectionOf(const QListWidget* list)
{
    std::vector<bool> selected;
    for (int r = 0; r < list->count(); ++r) selected.push_back(list->item(r)->isSelected());
    return selected;
}

QMimeData* filesMime(const QStringList& files)
{
    auto* mime = new QMimeData;
    QList<QUrl> urls;
    for (const QString& file : files) urls << QUrl::fromLocalFile(file);
    mime->setUrls(urls);
    return mime;
}

// Drags the files over the list; true when the list accepts them.
bool dragOver(QListWidget* list, const QStringList& files)
{
    std::unique_ptr<QMimeData> mime(filesMime(files));
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &enter);
    return enter.isAccepted() && enter.dropAction() != Qt::IgnoreAction;
}

// Drags the files onto the list and drops them there (a drop follows an accepted drag enter).
void drop(QListWidget* list, const QStringList& files)
{
    std::unique_ptr<QMimeData> mime(filesMime(files));
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent event(QPointF(10, 10), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &event);
}

QStringList itemPaths(const kestrom::Wbfs& w)
{
    QStringList paths;
    for (std::size_t i = 1; i < w.state.IsoItems.size(); ++i) paths << w.state.IsoItems[i].Path;
    return paths;
}

} // namespace

class DropCrossListTest : public QObject {
    Q_OBJECT

private slots:
    void notOnPcAndNotOnUsbCompareIdsExactly()
    {
        OperationWindowFixture f;
        QVERIFY(f.valid());
        QVERIFY(f.addGames(2));
        auto& w = f.openWindow();
        QCOMPARE(w.LstHD->count(), 2);

        // An empty ISO list: every game of the drive is not on the PC.
        showIsoList(w, {});
        kestrom::CmdNotPC_Click(w);
        QCOMPARE(selectionOf(w.LstHD), std::vector<bool>(2, true));

        showIsoList(w, {{"RBBB01", "0.01G"}, {"rbbb01", "1.00G"}, {"RCCC01", "2.00G"}});
        kestrom::CmdNotPC_Click(w);
        const int alpha = f.driveRowOf(QStringLiteral("RAAA01"));
        const int beta = f.driveRowOf(QStringLiteral("RBBB01"));
        QVERIFY(w.LstHD->item(alpha)->isSelected());
        QVERIFY(!w.LstHD->item(beta)->isSelected());
        QVERIFY(w.CmdDel->isEnabled());  // the selection enables the game buttons

        w.LstNew->item(0)->setSelected(true);
        kestrom::CmdNotStick_Click(w);
        QCOMPARE(selectionOf(w.LstNew), (std::vector<bool>{false, true, true}));
    }

    void fillUpSelectsTheRowsThatFillTheFreeSpace()
    {
        OperationWindowFixture f;
        QVERIFY(f.valid());
        QVERIFY(!f.addGame(QStringLiteral("RONE01"), "On the drive").isEmpty());
        auto& w = f.openWindow();
        QCOMPARE(w.LstHD->count(), 1);
        // The free space as the status line shows it.
        w.LblStat->setText(QStringLiteral("1 Games        Total Space: 20.00G        Used Space: 10.00G        "
                                          "Free Space: 10.00G"));
        w.LblTot->clear();
        showIsoList(w, {{"RONE01", "1.20G"}, {"RAAA01", "4.37G"}, {"RBBB01", "4.37G"}, {"RCCC01", "4.37G"},
                        {"RDDD01", "1.20G"}});
        kestrom::CmdFill_Click(w);
        // 4.37 + 4.37 + 1.20 = 9.94; the upper 1.20 row's game is on the drive already.
        QCOMPARE(selectionOf(w.LstNew), (std::vector<bool>{false, true, true, false, true}));

        // A selection total above the free space: nothing is added to the selection.
        w.LstNew->clearSelection();
        w.LstNew->item(3)->setSelected(true);
        w.LblTot->setText(QStringLiteral(" 10.5G"));
        w.LblStat->setText(QStringLiteral("1 Games        Free Space: 10.00G"));
        w.state.IsoListValid = false;  // keeps the total as set here
        kestrom::CmdFill_Click(w);
        QCOMPARE(selectionOf(w.LstNew), (std::vector<bool>{false, false, false, true, false}));
    }

    void dragOverLooksAtTheFirstFileOnly()
    {
        OperationWindowFixture f;
        QVERIFY(f.valid());
        auto& w = f.openWindow();
        const QString image = f.makeDisc(QStringLiteral("RAAA01"), "Alpha");
        const QString text = f.work(QStringLiteral("notes.txt"));
        for (QListWidget* list : {static_cast<QListWidget*>(w.LstHD), static_cast<QListWidget*>(w.LstNew)}) {
            QVERIFY(dragOver(list, {image, text}));
            QVERIFY(!dragOver(list, {text, image}));
            QVERIFY(!dragOver(list, {text}));
            QVERIFY(dragOver(list, {f.work(QStringLiteral("a.CISO"))}));
            QVERIFY(dragOver(list, {f.work(QStringLiteral("b.part1.rar"))}));
        }
    }

    void dropOnTheDriveListAddsImagesNotYetListed()
    {
        OperationWindowFixture f;
        QVERIFY(f.valid());
        auto& w = f.openWindow();
        const QString fresh = f.makeDisc(QStringLiteral("RNEW01"), "Dropped game");
        const QString listed = f.makeDisc(QStringLiteral("RLST01"), "Listed game");
        const QString text = f.work(QStringLiteral("notes.txt"));
        QFile(text).open(QIODevice::WriteOnly);
        w.state.IsoItems = kestrom::IsoItemList{IsoItem{}};
        IsoItem item;
        item.Path = listed;
        w.state.IsoItems.push_back(item);

        drop(w.LstHD, {fresh, text, listed});

        QVERIFY2(f.prompts.failures().isEmpty(), qPrintable(f.prompts.failures().join('\n')));
        const QString list = f.wbfs({QStringLiteral("list")});
        QVERIFY2(list.contains(QStringLiteral("RNEW01")), qPrintable(list));
        QVERIFY(!list.contains(QStringLiteral("RLST01")));
        QCOMPARE(w.LstHD->count(), 1);  // the list was read again
        QCOMPARE(w.state.BatchPosition, 0);
    }

    void dropOnTheIsoListAppendsAndSizesNewFilesOnly()
    {
        OperationWindowFixture f;
        QVERIFY(f.valid());
        auto& w = f.openWindow();
        const QString image = f.makeDisc(QStringLiteral("RNEW01"), "Dropped game");
        QVERIFY(QDir(f.work()).mkdir(QStringLiteral("folder.iso")));
        const QString folder = f.work(QStringLiteral("folder.iso"));
        const QString missing = f.work(QStringLiteral("missing.iso"));
        const QString firstVolume = f.work(QStringLiteral("set.part1.rar"));
        const QString secondVolume = f.work(QStringLiteral("set.part2.rar"));
        for (const QString& path : {firstVolume, secondVolume}) QFile(path).open(QIODevice::WriteOnly);
        w.state.IsoItems = kestrom::IsoItemList{IsoItem{}};
        IsoItem listed;
        listed.Path = firstVolume;
        listed.SizeText = QStringLiteral("  RAR");
        w.state.IsoItems.push_back(listed);

        // Folders named like images and files that cannot be read are named in one message.
        f.prompts.answerMessage(common::MsgAnswer::Ok);
        drop(w.LstNew, {image, f.work(QStringLiteral("notes.txt")), folder, missing, secondVolume, image});

        // The scan sorts the collection; what counts is which files are in it, once each.
        QStringList paths = itemPaths(w);
        paths.sort();
        QCOMPARE(paths, (QStringList{image, firstVolume}));
        for (std::size_t i = 1; i < w.state.IsoItems.size(); ++i)
            if (w.state.IsoItems[i].Path == image)
                QCOMPARE(w.state.IsoItems[i].Id.text(), QStringLiteral("RNEW01"));  // sized by the scan
        bool told = false;
        for (const auto& asked : f.prompts.asked())
            if (asked.text.contains(folder) && asked.text.contains(missing)) told = true;
        QVERIFY(told);
    }
};

QTEST_MAIN(DropCrossListTest)
#include "drop_crosslist_qtest.moc"
