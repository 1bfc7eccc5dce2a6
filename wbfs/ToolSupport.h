#pragma once
// What the tool's commands share: opening the drive argument's device and partition.
#include "platform/RawDevice.h"
#include "wbfs/Partition.h"
#include "wbfs/ToolCommands.h"

#include <memory>

namespace wbfs {

// The device behind the drive argument, locked for the access; nullptr after an error line.
std::unique_ptr<platform::RawDevice> openDevice(ToolRun& run, platform::RawDevice::Access access);
// The WBFS partition on it; nullptr after an error line.
std::unique_ptr<Partition> openPartition(ToolRun& run, platform::RawDevice::Access access);

// The commands that live in files of their own.
int cmdCheck(ToolRun& run);
int cmdExtract(ToolRun& run);
int cmdExtractCiso(ToolRun& run);

} // namespace wbfs
