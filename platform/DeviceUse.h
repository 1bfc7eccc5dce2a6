#pragma once
#include <string>
#include <sys/types.h>

namespace platform {

// Where the kernel's view of devices is read. Replaceable so that tests can build a fake /sys
// and /proc in a temporary folder.
struct SystemRoots {
    std::string sysRoot = "/sys";   // <sysRoot>/class/block/<name>/{dev,partition,holders}
    std::string procRoot = "/proc"; // <procRoot>/self/mountinfo, <procRoot>/swaps
};

// Why the block device with this kernel name ("sda", "loop3p1") must not be written, as one line
// that names what uses it, for example
//   "/dev/loop3 is in use: mounted at /home; unmount it first".
// A device is in use when it, a partition of it or the whole disk it belongs to is mounted (by
// device number, so bind mounts count; also as the source device of a btrfs or other mount),
// is active swap, has holders (device mapper, RAID) or holds the root file system.
// Empty text when none of these holds.
std::string blockDeviceInUse(const std::string& kernelName, const SystemRoots& roots = {});

// The same for a path. An image file is in use when a loop device that the system uses has it
// as its backing file ("/srv/x.img is in use: it backs /dev/loop3, which is in use: mounted at
// /mnt; unmount it first"); anything else that is not a block device is never in use.
std::string deviceInUseReason(const std::string& path, const SystemRoots& roots = {});

// The kernel name of the block device at path ("loop3" for /dev/loop3), empty when path is not
// a block device.
std::string blockDeviceName(const std::string& path, const SystemRoots& roots = {});
// The kernel name of the block device with this device number; empty when sysfs does not know it.
std::string blockDeviceName(dev_t device, const SystemRoots& roots = {});

} // namespace platform
