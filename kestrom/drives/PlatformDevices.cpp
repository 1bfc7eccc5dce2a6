#include "kestrom/drives/PlatformDevices.h"

#include "platform/Drives.h"

#include <QFile>

namespace kestrom {

DeviceOpener platformDeviceOpener(const QString& appFolder)
{
    const std::string folder = QFile::encodeName(appFolder).toStdString();
    return [folder](QChar letter) -> std::unique_ptr<SectorDevice> {
        const char16_t code = letter.toLower().unicode();
        if (code < u'a' || code > u'z') return nullptr;
        const auto drive = platform::findDrive(folder, static_cast<char>(code));
        if (!drive) return nullptr;
        return openFileDevice(QFile::decodeName(QByteArray::fromStdString(drive->path)));
    };
}

} // namespace kestrom
