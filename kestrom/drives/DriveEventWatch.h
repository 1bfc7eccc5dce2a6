#pragma once
#include <QDateTime>
#include <QObject>
#include <QString>

#include <memory>
#include <string>
#include <vector>

class QSocketNotifier;

namespace platform {
class BlockDeviceEvents;
}

namespace kestrom {

// Decides whether a tick of the drive watch needs to read the drive list at all. Where the
// system reports device events, the list is read only after one arrived, after the attached
// drives file (Drives.txt) changed, or when an image file it attaches came or went; where the
// system reports none, every tick reads the list, as before.
class DriveEventWatch : public QObject {
    Q_OBJECT
public:
    // drivesFolder: the folder holding Drives.txt.
    explicit DriveEventWatch(QString drivesFolder, QObject* parent = nullptr);
    ~DriveEventWatch() override;

    // True when device events are received; false means every tick polls.
    bool eventsAvailable() const { return events_ != nullptr; }

    // True when the drive list may have changed since the last call that returned true (the
    // first call always does). Events are taken from the event loop as they arrive.
    bool changedSinceLastTick();

private:
    // The modification time and size of Drives.txt: a missing file has neither, and its
    // appearance is a change like any other.
    struct FileStamp {
        QDateTime modified;
        qint64 size = -1;
        bool operator==(const FileStamp&) const = default;
    };
    FileStamp drivesFileStamp() const;
    // Which of the attached image files exist, one bit per line of Drives.txt.
    std::vector<bool> attachedPresence() const;

    QString drivesFolder_;
    QString drivesFile_;
    std::vector<std::string> attached_;
    std::vector<bool> lastPresence_;
    std::unique_ptr<platform::BlockDeviceEvents> events_;
    QSocketNotifier* notifier_ = nullptr;
    bool pending_ = true;
    FileStamp lastStamp_;
};

} // namespace kestrom
