#include "kestrom/drives/SectorDevice.h"

#include "platform/RawDevice.h"

#include <QFile>

namespace kestrom {
namespace {

// A raw device of the platform layer behind the interface.
class PlatformSectorDevice final : public SectorDevice {
public:
    explicit PlatformSectorDevice(std::unique_ptr<platform::RawDevice> device) : device_(std::move(device)) {}

    qint64 readAt(qint64 offset, char* data, qint64 length) override
    {
        if (offset < 0 || length < 0) return -1;
        return device_->readSome(static_cast<std::uint64_t>(offset), data, static_cast<std::size_t>(length));
    }
    bool writeAt(qint64 offset, const char* data, qint64 length) override
    {
        if (offset < 0 || length < 0) return false;
        return device_->writeAt(static_cast<std::uint64_t>(offset), data, static_cast<std::size_t>(length));
    }
    bool flush() override { return device_->flush(); }
    void lockRange(qint64 offset, qint64 length) override
    {
        (void)device_->lockRange(static_cast<std::uint64_t>(offset), static_cast<std::uint64_t>(length));
    }
    void unlockRange(qint64 offset, qint64 length) override
    {
        (void)device_->unlockRange(static_cast<std::uint64_t>(offset), static_cast<std::uint64_t>(length));
    }

private:
    std::unique_ptr<platform::RawDevice> device_;
};

} // namespace

std::unique_ptr<SectorDevice> openFileDevice(const QString& path)
{
    if (path.isEmpty()) return nullptr;
    auto device = platform::RawDevice::open(QFile::encodeName(path).toStdString(),
                                            platform::RawDevice::Access::ReadWrite);
    if (!device) return nullptr;
    return std::make_unique<PlatformSectorDevice>(std::move(device));
}

DeviceOpener fileDeviceOpener(std::function<QString(QChar letter)> pathOfLetter)
{
    return [pathOfLetter = std::move(pathOfLetter)](QChar letter) -> std::unique_ptr<SectorDevice> {
        return openFileDevice(pathOfLetter(letter));
    };
}

} // namespace kestrom
