#include "platform/DeviceEvents.h"

#include <libudev.h>

#include <cstring>

#include <unistd.h>

namespace platform {

std::unique_ptr<BlockDeviceEvents> BlockDeviceEvents::open()
{
    udev* context = udev_new();
    if (!context) return nullptr;
    // Without a running device manager no "udev" events come at all; take the kernel's then.
    const char* source = ::access("/run/udev/control", F_OK) == 0 ? "udev" : "kernel";
    udev_monitor* monitor = udev_monitor_new_from_netlink(context, source);
    if (!monitor || udev_monitor_filter_add_match_subsystem_devtype(monitor, "block", nullptr) < 0
        || udev_monitor_enable_receiving(monitor) < 0) {
        if (monitor) udev_monitor_unref(monitor);
        udev_unref(context);
        return nullptr;
    }
    return std::unique_ptr<BlockDeviceEvents>(new BlockDeviceEvents(context, monitor));
}

BlockDeviceEvents::~BlockDeviceEvents()
{
    udev_monitor_unref(monitor_);
    udev_unref(udev_);
}

int BlockDeviceEvents::fd() const
{
    return udev_monitor_get_fd(monitor_);
}

bool BlockDeviceEvents::takeEvents()
{
    bool any = false;
    while (udev_device* device = udev_monitor_receive_device(monitor_)) {
        const char* subsystem = udev_device_get_subsystem(device);
        if (subsystem && std::strcmp(subsystem, "block") == 0) any = true;
        udev_device_unref(device);
    }
    return any;
}

} // namespace platform
