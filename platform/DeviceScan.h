#pragma once
// The block devices of the system as the drive list sees them: disks, their partitions and loop
// devices with a file behind them, with their identities and volume labels.
#include "platform/Drives.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// A disk, partition or loop device found below /sys/block (not the storage interface of
// BlockDevice.h).
struct ScannedDevice {
    std::string name;  // kernel name: "sdb1"
    DriveType type;
    std::string identity;
    bool loop = false;
    std::string tag; // tells this instance apart until the next boot; empty when it cannot be told
};

// Every disk and partition below <sysRoot>/block in device-name order (sda2 before sda10), loop
// devices only while a file is attached and not read-only. known maps instance tags to the
// identities found for them before: reading an identity can be slow (a virtio disk's serial
// number is a request to the device), a tag is not.
std::vector<ScannedDevice> scanBlockDevices(const std::string& sysRoot, const std::map<std::string, std::string>& known);

// Volume labels from the udev links <devRoot>/disk/by-label/<label> -> ../../<name>, as pairs of
// kernel name and label.
std::vector<std::pair<std::string, std::string>> readLabels(const std::string& devRoot);

} // namespace platform
