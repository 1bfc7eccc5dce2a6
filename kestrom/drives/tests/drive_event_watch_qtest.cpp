// The drive watch reads the drive list only after a device event or a change of Drives.txt:
// real kernel events from a loop device made by the test.
#include "kestrom/drives/DriveEventWatch.h"
#include "testsupport/Programs.h"
#include "testsupport/TempFolder.h"

#include <QFile>
#include <QStandardPaths>
#include <QtTest>

#include <unistd.h>

using kestrom::DriveEventWatch;

class DriveEventWatchTest : public QObject {
    Q_OBJECT
private slots:
    void changesOfTheDrivesFileCount();
    void aNewBlockDeviceIsReported();
};

void DriveEventWatchTest::changesOfTheDrivesFileCount()
{
    testsupport::TempFolder folder;
    const QString drives = QString::fromStdString(folder.path()) + QStringLiteral("/Drives.txt");
    DriveEventWatch watch(QString::fromStdString(folder.path()));
    if (!watch.eventsAvailable()) QSKIP("this system reports no device events; every tick polls");
    QVERIFY(watch.changedSinceLastTick());  // the first tick always reads the list
    QVERIFY(!watch.changedSinceLastTick());

    QFile file(drives);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("q: /tmp/a.img\n");
    file.close();
    QVERIFY(watch.changedSinceLastTick());  // the file appeared
    QVERIFY(!watch.changedSinceLastTick());

    QVERIFY(file.open(QIODevice::Append));
    const QString image = QString::fromStdString(folder.path()) + QStringLiteral("/b.img");
    file.write("r: " + QFile::encodeName(image) + "\n");
    file.close();
    QVERIFY(watch.changedSinceLastTick());  // it grew
    QVERIFY(!watch.changedSinceLastTick());

    // An attached image coming and going, with Drives.txt unchanged.
    QFile imageFile(image);
    QVERIFY(imageFile.open(QIODevice::WriteOnly));
    imageFile.close();
    QVERIFY(watch.changedSinceLastTick());
    QVERIFY(!watch.changedSinceLastTick());
    QVERIFY(QFile::remove(image));
    QVERIFY(watch.changedSinceLastTick());
    QVERIFY(!watch.changedSinceLastTick());
    QVERIFY(QFile::remove(drives));
    QVERIFY(watch.changedSinceLastTick());  // it went
    QVERIFY(!watch.changedSinceLastTick());
}

void DriveEventWatchTest::aNewBlockDeviceIsReported()
{
    if (geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("losetup")).isEmpty())
        QSKIP("making a loop device needs root and losetup");
    testsupport::TempFolder folder;
    DriveEventWatch watch(QString::fromStdString(folder.path()));
    if (!watch.eventsAvailable()) QSKIP("this system reports no device events; every tick polls");
    // Other programs' devices may come and go meanwhile, so only the event of ours is awaited.
    QTest::qWait(100);
    watch.changedSinceLastTick();

    const QString image = QString::fromStdString(folder.path()) + QStringLiteral("/disk.img");
    QFile file(image);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.resize(8 << 20));
    file.close();
    QString loop;
    if (testsupport::runProgram(QStringLiteral("losetup"), {QStringLiteral("-f"), QStringLiteral("--show"), image},
                                &loop) != 0)
        QSKIP("no loop device can be made here");
    loop = loop.trimmed();
    const bool seen = QTest::qWaitFor([&] { return watch.changedSinceLastTick(); }, 30000);
    testsupport::runProgram(QStringLiteral("losetup"), {QStringLiteral("-d"), loop});
    QVERIFY2(seen, "attaching a loop device raised no event");
}

QTEST_GUILESS_MAIN(DriveEventWatchTest)
#include "drive_event_watch_qtest.moc"
