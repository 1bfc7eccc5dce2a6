#pragma once
#include <string>

namespace platform {

// A name for a block device that stays the same while it is unplugged and plugged back, or
// comes back under another kernel name, as far as the kernel tells it (no udev runs here, so
// there are no /dev/disk/by-id links to read). From the disk's folder <sysRoot>/block/<disk>:
//   loop devices:  "loop:" + the backing file (+ "@" + the offset when not 0);
//   "wwid:" + device/wwid, when the disk has a world-wide name;
//   "serial:" + the model + ":" + the serial number, from the disk (serial, device/serial) or
//     the first parent device with a serial number (a USB stick's);
//   "name:" + the kernel name otherwise (no better name is known).
// A partition adds ":part" + its number. Blanks, control bytes and backslashes are written as
// \xNN, so that an identity is always one blank-free word.
std::string blockDeviceIdentity(const std::string& sysRoot, const std::string& disk,
                                const std::string& partition = {});

} // namespace platform
