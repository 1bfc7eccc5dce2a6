#pragma once
#include <string>

namespace platform {

// The system's disk service (UDisks2 on the system bus), for block devices that the user may not
// open directly. The service asks the desktop's polkit agent to authorise the request, as the
// desktop's own disk tools do, and hands over an open descriptor; the program never asks for a
// password itself and never runs as another user.

struct DiskServiceOpen {
    int fd = -1;        // the open descriptor, or -1
    std::string error;  // why there is none, in one line
};

// Asks the service to open devicePath ("/dev/sdb") for reading, or for reading and writing with
// O_EXCL (so that a device the system uses is still refused by the kernel). The descriptor is
// checked to be that very device (same device number) before it is returned; the caller owns
// it. Waits for the user's answer to the authorisation prompt, at most a few minutes.
DiskServiceOpen openThroughDiskService(const std::string& devicePath, bool forWriting);

// The one-line explanation for a block device that cannot be opened for lack of permission:
// what went wrong, why the disk service could not help (serviceError), and how to get access.
std::string permissionHelp(const std::string& devicePath, const std::string& serviceError);

} // namespace platform
