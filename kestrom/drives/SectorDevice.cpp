#include "kestrom/drives/SectorDevice.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace kestrom {
namespace {

class FileSectorDevice final : public SectorDevice {
public:
    explicit FileSectorDevice(int fd) : fd_(fd) {}
    ~FileSectorDevice() override { ::close(fd_); }
    FileSectorDevice(const FileSectorDevice&) = delete;
    FileSectorDevice& operator=(const FileSectorDevice&) = delete;

    qint64 readAt(qint64 offset, char* data, qint64 length) override
    {
        qint64 done = 0;
        while (done < length) {
            const ssize_t got = ::pread(fd_, data + done, static_cast<size_t>(length - done),
                                        static_cast<off_t>(offset + done));
            if (got < 0) {
                if (errno == EINTR) continue;
                return done > 0 ? done : -1;
            }
            if (got == 0) break;
            done += got;
        }
        return done;
    }

    bool writeAt(qint64 offset, const char* data, qint64 length) override
    {
        qint64 done = 0;
        while (done < length) {
            const ssize_t put = ::pwrite(fd_, data + done, static_cast<size_t>(length - done),
                                         static_cast<off_t>(offset + done));
            if (put < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            if (put == 0) return false;
            done += put;
        }
        return true;
    }

    bool flush() override { return ::fsync(fd_) == 0; }

    void lockRange(qint64 offset, qint64 length) override { setLock(F_WRLCK, offset, length); }
    void unlockRange(qint64 offset, qint64 length) override { setLock(F_UNLCK, offset, length); }

private:
    void setLock(short type, qint64 offset, qint64 length)
    {
        struct flock range {};
        range.l_type = type;
        range.l_whence = SEEK_SET;
        range.l_start = static_cast<off_t>(offset);
        range.l_len = static_cast<off_t>(length);
        (void)::fcntl(fd_, F_SETLK, &range);
    }

    int fd_;
};

} // namespace

std::unique_ptr<SectorDevice> openFileDevice(const QString& path)
{
    if (path.isEmpty()) return nullptr;
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return nullptr;
    return std::make_unique<FileSectorDevice>(fd);
}

DeviceOpener fileDeviceOpener(std::function<QString(QChar letter)> pathOfLetter)
{
    return [pathOfLetter = std::move(pathOfLetter)](QChar letter) -> std::unique_ptr<SectorDevice> {
        return openFileDevice(pathOfLetter(letter));
    };
}

} // namespace kestrom
