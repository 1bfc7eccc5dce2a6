/*
 * Sets up block devices, mounts and swap for tests by running the system's own tools through
 * runProgram. Each class does its work in the constructor, records success or a reason, and undoes
 * in the destructor only what succeeded. The objects depend on each other by order: a Mount or
 * SwapOn on a loop device has to be destroyed before its LoopDevice, which declaring it later in
 * the same scope ensures. The free functions prepare and inspect the images beneath them.
 */
#include "testsupport/LoopDevices.h"

#include "testsupport/Programs.h"

#include <QFile>
#include <QThread>

namespace testsupport {

LoopDevice::LoopDevice(const QString& image, Options options)
{
    QStringList args{QStringLiteral("-f"), QStringLiteral("--show")};
    if (options.readOnly) args << QStringLiteral("--read-only");
    if (options.partitions) args << QStringLiteral("-P");
    if (options.sectorSize != 0) args << QStringLiteral("--sector-size") << QString::number(options.sectorSize);
    args << image;
    QString output;
    // Standard output alone is taken because --show prints the device name there, and a warning
    // mixed into it would spoil the path.
    const int code = runProgram(QStringLiteral("losetup"), args, &output, ProgramOutput::StandardOnly);
    const QString device = output.trimmed();
    if (code != 0 || !device.startsWith(QLatin1String("/dev/loop"))) {
        why_ = QStringLiteral("no loop device could be made (losetup: %1)").arg(output.trimmed());
        return;
    }
    // Set only after losetup succeeded: ok() and the destructor both go by this path, so a failed
    // attempt detaches nothing.
    path_ = device;
    // -P does not always make the partition nodes at once; partx adds what is missing.
    if (options.partitions) (void)runProgram(QStringLiteral("partx"), {QStringLiteral("-a"), path_});
}

LoopDevice::~LoopDevice()
{
    if (!path_.isEmpty()) (void)runProgram(QStringLiteral("losetup"), {QStringLiteral("-d"), path_});
}

QString LoopDevice::partition(int n) const
{
    const QString node = path_ + QLatin1Char('p') + QString::number(n);
    // Device nodes can appear after the tools have returned, so this looks up to 50 times, 20 ms
    // apart, about one second in all.
    for (int i = 0; i < 50 && !QFile::exists(node); ++i) QThread::msleep(20);
    return QFile::exists(node) ? node : QString();
}

Mount::Mount(const QString& source, const QString& folder, const QStringList& options) : folder_(folder)
{
    QString output;
    ok_ = runProgram(QStringLiteral("mount"), QStringList(options) << source << folder, &output) == 0;
    if (!ok_) why_ = QStringLiteral("mount failed: %1").arg(output.trimmed());
    // What the mount itself writes (the superblock's mount count and time, through the journal)
    // lands now, not seconds later while a test compares the device's bytes.
    if (ok_) (void)runProgram(QStringLiteral("sync"), {QStringLiteral("-f"), folder});
}

Mount::~Mount()
{
    if (!ok_) return;
    // A plain umount fails while something still uses the folder; the lazy one then takes the
    // mount out of the tree at once and lets it end when the last user is gone.
    if (runProgram(QStringLiteral("umount"), {folder_}) != 0)
        (void)runProgram(QStringLiteral("umount"), {QStringLiteral("-l"), folder_});
}

SwapOn::SwapOn(const QString& device) : device_(device)
{
    QString output;
    // mkswap writes a new swap signature, so whatever the device held at its start is lost.
    if (runProgram(QStringLiteral("mkswap"), {device}, &output) != 0) {
        why_ = QStringLiteral("mkswap failed: %1").arg(output.trimmed());
        return;
    }
    ok_ = runProgram(QStringLiteral("swapon"), {device}, &output) == 0;
    if (!ok_) why_ = QStringLiteral("swapon failed: %1").arg(output.trimmed());
}

SwapOn::~SwapOn()
{
    if (ok_) (void)runProgram(QStringLiteral("swapoff"), {device_});
}

bool makeImage(const QString& path, qint64 bytes, qint64 partitionStart)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Truncate) || !file.resize(bytes)) return false;
    if (partitionStart <= 0) return true;
    QByteArray mbr(512, '\0');
    // The partition runs to the end of the image: 64 MiB is 131072 sectors, so a start at sector
    // 2048 leaves 129024.
    const qint64 sectors = bytes / 512 - partitionStart;
    // MBR numbers are little-endian: 2048 (0x800) is stored as 00 08 00 00.
    auto put32 = [&mbr](int at, qint64 value) {
        for (int i = 0; i < 4; ++i) mbr[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    // The first partition entry begins at byte 446, with its type at +4, first sector at +8 and
    // sector count at +12. The other three entries stay zero, which means unused.
    mbr[446 + 4] = static_cast<char>(0x83);
    put32(446 + 8, partitionStart);
    put32(446 + 12, sectors);
    mbr[510] = static_cast<char>(0x55);
    mbr[511] = static_cast<char>(0xAA);
    // Resizing did not move the file position, so this lands on sector 0.
    return file.write(mbr) == 512;
}

bool makeExt4(const QString& target, const QString& label)
{
    // Everything initialised now: otherwise the kernel fills the inode tables in the background
    // after mounting, and tests that compare a mounted device's bytes see writes nobody made.
    return runProgram(QStringLiteral("mkfs.ext4"),
                      {QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-E"),
                       QStringLiteral("lazy_itable_init=0,lazy_journal_init=0"), QStringLiteral("-L"), label, target}) == 0;
}

QByteArray firstBytes(const QString& path, qint64 count)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    // A short file gives fewer bytes than count, and a failed open gives none.
    return file.read(count);
}

} // namespace testsupport
