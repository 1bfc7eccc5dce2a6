#pragma once
#include <memory>

struct udev;
struct udev_monitor;

namespace platform {

// Tells when block devices come, go or change, from the system's device events (libudev), so
// that a drive watch need not read the device list every second. Events come from the device
// manager when one runs (udevd: its events follow its rules, the device nodes exist), else
// straight from the kernel.
class BlockDeviceEvents {
public:
    // nullptr when device events cannot be received here; the caller then polls instead.
    static std::unique_ptr<BlockDeviceEvents> open();
    ~BlockDeviceEvents();
    BlockDeviceEvents(const BlockDeviceEvents&) = delete;
    BlockDeviceEvents& operator=(const BlockDeviceEvents&) = delete;

    // A non-blocking descriptor that is readable while events wait.
    int fd() const;
    // Takes every waiting event; true when any was about a block device.
    bool takeEvents();

private:
    BlockDeviceEvents(udev* context, udev_monitor* monitor) : udev_(context), monitor_(monitor) {}
    udev* udev_;
    udev_monitor* monitor_;
};

} // namespace platform
