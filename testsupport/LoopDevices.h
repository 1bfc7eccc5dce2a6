#pragma once
#include <QString>
#include <QStringList>

namespace testsupport {

// A loop device attached to an image file for the life of the object (losetup). Tests that need
// one skip when it cannot be made (no root, no loop devices): check ok() and why().
class LoopDevice {
public:
    struct Options {
        bool readOnly = false;   // losetup --read-only
        bool partitions = false; // scan the image's partition table (-P, then partx -a)
        int sectorSize = 0;      // losetup --sector-size; 0 for the default (512)
    };
    explicit LoopDevice(const QString& image, Options options);
    explicit LoopDevice(const QString& image) : LoopDevice(image, Options{}) {}
    ~LoopDevice(); // detaches the device it attached, nothing else
    LoopDevice(const LoopDevice&) = delete;
    LoopDevice& operator=(const LoopDevice&) = delete;

    bool ok() const { return !path_.isEmpty(); }
    const QString& why() const { return why_; }
    const QString& path() const { return path_; }   // "/dev/loop7"
    QString name() const { return path_.mid(5); }  // "loop7"
    // The device of partition n ("/dev/loop7p1"), waiting for it to appear; empty when it is not there.
    QString partition(int n) const;

private:
    QString path_;
    QString why_;
};

// A mount for the life of the object: mount [options] source folder, and umount at the end.
class Mount {
public:
    Mount(const QString& source, const QString& folder, const QStringList& options = {});
    ~Mount();
    // For tests that compare a mounted device's bytes before and after: a file system mounted
    // read-only writes nothing of its own (no superblock update, no journal commit), so any
    // change is a write the code under test made.
    static QStringList readOnly() { return {QStringLiteral("-o"), QStringLiteral("ro")}; }
    Mount(const Mount&) = delete;
    Mount& operator=(const Mount&) = delete;
    bool ok() const { return ok_; }
    const QString& why() const { return why_; }

private:
    QString folder_;
    QString why_;
    bool ok_ = false;
};

// Active swap on a device for the life of the object: swapon, and swapoff at the end.
class SwapOn {
public:
    explicit SwapOn(const QString& device);
    ~SwapOn();
    SwapOn(const SwapOn&) = delete;
    SwapOn& operator=(const SwapOn&) = delete;
    bool ok() const { return ok_; }
    const QString& why() const { return why_; }

private:
    QString device_;
    QString why_;
    bool ok_ = false;
};

// A sparse image file of the given size; with partitionStart > 0, an MBR with one Linux
// partition from that sector to the end. False when it cannot be written.
bool makeImage(const QString& path, qint64 bytes, qint64 partitionStart = 0);

// Runs mkfs.ext4 (quiet, label) on a device or image file; false when it fails.
bool makeExt4(const QString& target, const QString& label);

// The first bytes of a device or file, for checks that nothing was written.
QByteArray firstBytes(const QString& path, qint64 count);

} // namespace testsupport
