#pragma once
#include "kestrom/drives/SectorDevice.h"

namespace kestrom {

// The opener Kestrom uses: the letter is resolved through the platform's drive list (block
// devices and the image files attached in the application folder's Drives.txt), and the device
// or image behind it is opened for reading and writing.
DeviceOpener platformDeviceOpener(const QString& appFolder);

} // namespace kestrom
