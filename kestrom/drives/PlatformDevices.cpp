#include "kestrom/drives/PlatformDevices.h"

#include "platform/DriveAccess.h"

#include <QFile>

namespace kestrom {

DeviceOpener platformDeviceOpener(const QString& appFolder, const QString& listedIdentity)
{
    const std::string folder = QFile::encodeName(appFolder).toStdString();
    const std::string identity = listedIdentity.toStdString();
    return [folder, identity](QChar letter) -> std::unique_ptr<SectorDevice> {
        const char16_t code = letter.toLower().unicode();
        if (code < u'a' || code > u'z') return nullptr;
        const std::string drive(1, static_cast<char>(code));
        const auto found = platform::findDrive(folder, drive[0]);
        if (!found) return nullptr;
        return openSectorDevice(QFile::decodeName(QByteArray::fromStdString(found->path)), [folder, drive, identity] {
            return platform::openDrive(platform::driveSourcesFor(folder), drive, platform::RawDevice::Access::ReadWrite, identity).device;
        });
    };
}

} // namespace kestrom
