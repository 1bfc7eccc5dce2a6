// The rename's raw write goes through the platform's checks: on a loop device it reaches the
// device only while the letter names the device listed and the system does not use it.
#include "kestrom/drives/PlatformDevices.h"
#include "kestrom/drives/ReadWriteRaw.h"
#include "platform/Drives.h"
#include "testsupport/LoopDevices.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrom;

TEST(LoopDeviceRawWrite, WritesReachOnlyTheListedDeviceWhileNothingUsesIt)
{
    QTemporaryDir dir;
    QTemporaryDir app;
    ASSERT_TRUE(dir.isValid() && app.isValid());
    const QString image = dir.filePath(QStringLiteral("stick.img"));
    ASSERT_TRUE(testsupport::makeImage(image, 32 << 20));
    testsupport::LoopDevice loop(image);
    if (!loop.ok()) GTEST_SKIP() << loop.why().toStdString();
    std::optional<platform::DriveEntry> listed;
    for (const platform::DriveEntry& d : platform::listDrives(app.path().toStdString()))
        if (d.path == loop.path().toStdString()) listed = d;
    ASSERT_TRUE(listed) << "the loop device got no letter";
    const QString drive = QString(QChar(listed->letter)) + QLatin1Char(':');
    const QString identity = QString::fromStdString(listed->identity);

    // The device listed, unused: written.
    EXPECT_TRUE(WriteRaw(platformDeviceOpener(app.path(), identity), drive, 9, 32, "abc"));
    EXPECT_EQ(testsupport::firstBytes(loop.path(), 10 * 512).mid(9 * 512 + 32, 3), QByteArray("abc"));

    // The letter now names another device than the one the caller listed: nothing written.
    EXPECT_FALSE(WriteRaw(platformDeviceOpener(app.path(), QStringLiteral("serial:Other:1")), drive, 9, 32, "xyz"));
    EXPECT_EQ(testsupport::firstBytes(loop.path(), 10 * 512).mid(9 * 512 + 32, 3), QByteArray("abc"));

    // Mounted: read as before, never written.
    ASSERT_TRUE(testsupport::makeExt4(loop.path(), QStringLiteral("BUSY")));
    const QString folder = dir.filePath(QStringLiteral("mnt"));
    ASSERT_TRUE(QDir().mkpath(folder));
    testsupport::Mount mount(loop.path(), folder, testsupport::Mount::readOnly());
    ASSERT_TRUE(mount.ok()) << mount.why().toStdString();
    const QByteArray before = testsupport::firstBytes(loop.path(), 4096);
    EXPECT_TRUE(ReadRaw(platformDeviceOpener(app.path(), identity), drive, 0, 0, 512).has_value());
    EXPECT_FALSE(WriteRaw(platformDeviceOpener(app.path(), identity), drive, 0, 0, "WBFS"));
    EXPECT_TRUE(testsupport::firstBytes(loop.path(), 4096) == before);
}
