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

// Writes the disc of entry, read from partition, to the new file run.args[1] (ISO, or CISO when
// ciso) with the lines of the extract commands; a target that exists or is the partition's own
// file is refused before anything is written.
int extractDiscTo(ToolRun& run, Partition& partition, const DiscEntry& entry, bool ciso);

} // namespace wbfs
