#pragma once
// What the disc tool handlers share (window side only).
#include "kestrom/disctools/OpticalDrives.h"
#include "kestrom/window/Wbfs.h"

#include <QStringList>

namespace kestrom::disctools {

// The entry texts of every drive of the platform's drive list.
QStringList allDriveEntries(const Wbfs& window);
// The drive type behind a letter, from the platform's drive list as it is now.
DriveTypeOf driveTypes(const Wbfs& window);

} // namespace kestrom::disctools
