#include "kestrom/drives/DriveSafety.h"

#include "kestrom/drives/DriveSafetyTexts.h"
#include "platform/DeviceUse.h"

#include <QFile>
#include <QStringList>

namespace kestrom {

DriveIdentities driveIdentities(const std::vector<platform::DriveEntry>& drives)
{
    DriveIdentities identities;
    for (const platform::DriveEntry& drive : drives)
        identities.insert(QChar(drive.letter), QString::fromStdString(drive.identity));
    return identities;
}

QString driveWriteRefusal(const QString& appFolder, const QString& driveEntry, const QString& listedIdentity,
                          const MessageTable& texts)
{
    if (driveEntry.isEmpty()) return {};
    const QChar letter = driveEntry.at(0).toLower();
    const auto drive = platform::findDrive(QFile::encodeName(appFolder).toStdString(), static_cast<char>(letter.toLatin1()));
    if (!drive) return {};  // nothing to write to: the tool says so itself
    if (!listedIdentity.isEmpty() && QString::fromStdString(drive->identity) != listedIdentity)
        return texts[drivetexts::kDriveChanged].arg(letter);
    return QString::fromStdString(platform::deviceInUseReason(drive->path));
}

bool isEmptyWbfs(const platform::DeviceContents& contents)
{
    return contents.readable && contents.wbfs && contents.wbfsEmpty;
}

QString driveContentsText(const platform::DeviceContents& contents, const MessageTable& texts)
{
    using namespace drivetexts;
    QStringList lines{texts[kFormatHolds]};
    if (!contents.readable) {
        lines << texts[kUnreadable];
        return lines.join(QStringLiteral("\r\n"));
    }
    const double gib = static_cast<double>(contents.size) / (1024.0 * 1024.0 * 1024.0);
    lines << texts[kSize].arg(QString::number(gib, 'f', 2)).arg(contents.size);
    if (!contents.partitionTable.empty())
        lines << texts[kPartitionTable]
                     .arg(QString::fromStdString(contents.partitionTable))
                     .arg(contents.partitions);
    if (!contents.fileSystem.empty()) {
        const QString type = QString::fromStdString(contents.fileSystem);
        lines << (contents.label.empty()
                      ? texts[kFileSystem].arg(type)
                      : texts[kFileSystemLabelled].arg(type, QString::fromStdString(contents.label)));
    }
    if (contents.wbfs) lines << texts[kWbfsWithGames];
    else if (contents.partitionTable.empty() && contents.fileSystem.empty()) lines << texts[kNothingKnown];
    return lines.join(QStringLiteral("\r\n"));
}

} // namespace kestrom
