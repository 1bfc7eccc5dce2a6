// Times the ISO list on the window (offscreen): a scan of 500 images against a real WBFS image
// drive with the real wbfs_win, and rebuilds of LstNew over 10 000 items by each sort key.
// A measurement, not a test: it is built with the tests but not registered with ctest.
#include "common/ScriptedPrompts.h"
#include "kestrom/core/StartupHandlers.h"
#include "kestrom/isolist/IsoListHandlers.h"
#include "kestrom/isolist/bench/BenchItems.h"
#include "kestrom/window/GameList.h"
#include "kestrom/window/Wbfs.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QAction>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

namespace {

bool writeDisc(const QString& path, const QByteArray& id, const QByteArray& title)
{
    QByteArray header(4096, '\0');
    header.replace(0, 6, id.left(6));
    const char magic[] = {'\x5D', '\x1C', '\x9E', '\xA3'};
    header.replace(0x18, 4, QByteArray(magic, 4));
    header.replace(0x20, title.size(), title);
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(header) == header.size();
}

double msSince(const QElapsedTimer& timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// The application folder: the real wbfs_win and a formatted 1 GiB image drive attached as x:.
bool prepareAppFolder(const QString& appFolder)
{
    const QString image = appFolder + QStringLiteral("bench.img");
    QFile imageFile(image);
    if (!QFile::copy(QStringLiteral(KESTROM_APP_DIR "/wbfs_win"), appFolder + QStringLiteral("wbfs_win"))
        || !imageFile.open(QIODevice::WriteOnly) || !imageFile.resize(qint64(1) << 30)) {
        std::fprintf(stderr, "cannot prepare the application folder\n");
        return false;
    }
    imageFile.close();
    if (QProcess::execute(appFolder + QStringLiteral("wbfs_win"), {image, QStringLiteral("init")}) != 0) {
        std::fprintf(stderr, "cannot format the bench drive\n");
        return false;
    }
    QFile drives(appFolder + QStringLiteral("Drives.txt"));
    return drives.open(QIODevice::WriteOnly) && drives.write("x: " + image.toUtf8() + "\n") > 0;
}

bool writeImages(const QString& folder, int images)
{
    QDir().mkpath(folder);
    for (int i = 0; i < images; ++i) {
        const QByteArray id = QByteArray("B") + QByteArray::number(i).rightJustified(5, '0');
        if (!writeDisc(folder + QStringLiteral("game %1.iso").arg(i), id, "Bench Game " + QByteArray::number(i)))
            return false;
    }
    return true;
}

void timeScan(kestrom::Wbfs& window, int images)
{
    QElapsedTimer timer;
    timer.start();
    window.CmdSetIso->click();
    const double scanMs = msSince(timer);
    std::printf("scan of %d images (walk, %d estimates by wbfs_win, rebuild): %.0f ms, %.2f ms per image, %d rows\n",
                images, images, scanMs, scanMs / images, window.LstNew->count());
}

// Rebuilds of LstNew over count items by each sort key, with the names shown, then hidden.
void timeSortRebuilds(kestrom::Wbfs& window, int count)
{
    window.state.IsoItems = kestrom::bench::benchIsoItems(count, true);
    window.state.IsoListValid = true;
    window.LstNew->clear();
    kestrom::rebuildIsoListRows(window);
    for (QRadioButton* option : window.OpSort)
        option->setEnabled(true);
    const char* names[] = {"IsoName", "Size", "Game Name"};
    for (int round = 0; round < 2; ++round) {
        if (round == 1) {
            // Only a step that changes something is timed: the entry is off until a drive shows.
            window.MnuHideFnames->setEnabled(true);
            const bool before = window.MnuHideFnames->isChecked();
            window.MnuHideFnames->trigger();
            if (window.MnuHideFnames->isChecked() == before) {
                std::printf("(names hidden: the entry did nothing; not timed)\n");
                break;
            }
        }
        for (int s = 0; s < 3; ++s) {
            if (!window.OpSort[static_cast<std::size_t>(s)]->isEnabled()) {
                std::printf("(%s with names hidden: the option is off; not timed)\n", names[s]);
                continue;
            }
            QElapsedTimer timer;
            timer.start();
            window.OpSort[static_cast<std::size_t>(s)]->click();
            std::printf("window rebuild of %d items by %-9s (%s): %.1f ms, %lld rows selected\n", count,
                        names[s], round == 1 ? "names hidden" : "names shown", msSince(timer),
                        static_cast<long long>(window.LstNew->selectedItems().size()));
        }
    }
}

void timeClick(kestrom::Wbfs& window, QPushButton* button, const char* what, int rows)
{
    button->setEnabled(true);
    QElapsedTimer timer;
    timer.start();
    button->click();
    std::printf("%s over %d rows: %.1f ms, %lld rows selected\n", what, rows, msSince(timer),
                static_cast<long long>(window.LstNew->selectedItems().size()));
}

// Selections applied in one step: time them over growing lists, which should grow linearly.
void timeSelections(kestrom::Wbfs& window)
{
    window.LblStat->setText(QStringLiteral("0 Games        Total Space: 9999.00G        Used Space: 0.00G"
                                           "        Free Space: 9999.00G"));
    for (int rows : {1000, 10000}) {
        window.state.IsoItems = kestrom::bench::benchIsoItems(rows, true);
        window.LstNew->clear();
        kestrom::rebuildIsoListRows(window);
        window.LstNew->setEnabled(true);
        timeClick(window, window.CmdNotStick, "Not on USB", rows);
        window.LstNew->clearSelection();
        timeClick(window, window.CmdFill, "Fill Up", rows);
    }
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QTemporaryDir dir;
    const QString appFolder = dir.path() + QLatin1Char('/');
    constexpr int images = 500;
    if (!prepareAppFolder(appFolder) || !writeImages(appFolder + QStringLiteral("isos/"), images))
        return 1;

    common::ScriptedPrompts prompts;
    kestrom::Wbfs window(appFolder);
    window.Timer1->stop();
    window.setPrompts(&prompts);
    kestrom::Form_Load(window);
    window.state.IsoDir = appFolder + QStringLiteral("isos/");

    timeScan(window, images);
    timeSortRebuilds(window, 10000);
    timeSelections(window);
    return 0;
}
