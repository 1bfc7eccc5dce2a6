#include "kestrom/drives/DriveEventWatch.h"

#include "platform/DeviceEvents.h"
#include "platform/Drives.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <unistd.h>

namespace kestrom {

DriveEventWatch::DriveEventWatch(QString drivesFolder, QObject* parent)
    : QObject(parent),
      drivesFolder_(std::move(drivesFolder)),
      drivesFile_(QDir(drivesFolder_).filePath(QLatin1String(platform::kAttachedDrivesFile))),
      events_(platform::BlockDeviceEvents::open())
{
    if (!events_) return;
    notifier_ = new QSocketNotifier(events_->fd(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        if (events_->takeEvents()) pending_ = true;
    });
}

DriveEventWatch::~DriveEventWatch() = default;

DriveEventWatch::FileStamp DriveEventWatch::drivesFileStamp() const
{
    const QFileInfo info(drivesFile_);
    if (!info.exists()) return FileStamp{};
    return FileStamp{info.lastModified(), info.size()};
}

std::vector<bool> DriveEventWatch::attachedPresence() const
{
    std::vector<bool> present;
    present.reserve(attached_.size());
    for (const std::string& path : attached_)
        present.push_back(::access(path.c_str(), F_OK) == 0);
    return present;
}

bool DriveEventWatch::changedSinceLastTick()
{
    if (!events_) return true;
    const FileStamp stamp = drivesFileStamp();
    if (pending_ || stamp != lastStamp_) {
        // Drives.txt is read again only when it changed.
        lastStamp_ = stamp;
        attached_.clear();
        for (const auto& line : platform::readAttachedImages(QFile::encodeName(drivesFolder_).toStdString()))
            attached_.push_back(line.second);
        lastPresence_ = attachedPresence();
        pending_ = true;
    } else if (std::vector<bool> presence = attachedPresence(); presence != lastPresence_) {
        lastPresence_ = std::move(presence);
        pending_ = true;
    }
    const bool changed = pending_;
    pending_ = false;
    return changed;
}

} // namespace kestrom
