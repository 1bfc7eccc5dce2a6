#pragma once
#include <cstdint>
#include <string>

namespace platform {

// What a drive holds, as far as its first sectors tell: for the question before it is wiped.
struct DeviceContents {
    bool readable = false;        // false: the device or file could not be opened for reading
    std::uint64_t size = 0;       // bytes
    std::string partitionTable;   // "dos", "gpt", ... as libblkid names it; empty when none
    int partitions = 0;           // entries of the partition table
    std::string fileSystem;       // "ext4", "vfat", "swap", "LVM2_member", ...; empty when none
    std::string label;            // the file system's label, when it has one
    bool wbfs = false;            // sector 0 starts with the WBFS head
    bool wbfsEmpty = false;       // a WBFS head whose disc table holds no game
};

// Probes the device or image file at path (read-only) with libblkid for a partition table and
// a file system, and reads the WBFS head.
DeviceContents probeDeviceContents(const std::string& path);

} // namespace platform
