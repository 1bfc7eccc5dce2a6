#include "platform/DeviceContents.h"

#include "platform/RawDevice.h"

#include <blkid/blkid.h>

#include <memory>
#include <vector>

namespace platform {
namespace {

std::string lookup(blkid_probe probe, const char* name)
{
    const char* value = nullptr;
    if (blkid_probe_lookup_value(probe, name, &value, nullptr) != 0 || value == nullptr) return {};
    return value;
}

void probeBlkid(const std::string& path, DeviceContents& contents)
{
    const std::unique_ptr<blkid_struct_probe, void (*)(blkid_probe)> probe(
        blkid_new_probe_from_filename(path.c_str()), blkid_free_probe);
    if (!probe) return;
    blkid_probe_enable_superblocks(probe.get(), 1);
    blkid_probe_set_superblocks_flags(probe.get(), BLKID_SUBLKS_LABEL | BLKID_SUBLKS_TYPE);
    blkid_probe_enable_partitions(probe.get(), 1);
    if (blkid_do_safeprobe(probe.get()) == 0) {
        contents.fileSystem = lookup(probe.get(), "TYPE");
        contents.label = lookup(probe.get(), "LABEL");
        contents.partitionTable = lookup(probe.get(), "PTTYPE");
    }
    if (!contents.partitionTable.empty()) {
        if (blkid_partlist list = blkid_probe_get_partitions(probe.get()))
            contents.partitions = blkid_partlist_numof_partitions(list);
    }
}

// The WBFS head: "WBFS", the hd sector count, log2 of the hd sector size at byte 8, and the
// disc table (one byte per slot) from byte 12 to the end of the hd sector.
void readWbfsHead(RawDevice& device, DeviceContents& contents)
{
    std::vector<unsigned char> head(512);
    if (!device.readAt(0, head.data(), head.size())) return;
    contents.wbfs = head[0] == 'W' && head[1] == 'B' && head[2] == 'F' && head[3] == 'S';
    if (!contents.wbfs) return;
    const unsigned shift = head[8];
    if (shift < 9 || shift > 12) return; // not a head we know: not called empty
    head.resize(std::size_t{1} << shift);
    if (!device.readAt(0, head.data(), head.size())) return;
    contents.wbfsEmpty = true;
    for (std::size_t i = 12; i < head.size(); ++i)
        if (head[i] != 0) contents.wbfsEmpty = false;
}

} // namespace

DeviceContents probeDeviceContents(const std::string& path)
{
    DeviceContents contents;
    auto device = RawDevice::open(path, RawDevice::Access::ReadOnly);
    if (!device) return contents;
    contents.readable = true;
    contents.size = device->size();
    readWbfsHead(*device, contents);
    probeBlkid(path, contents);
    return contents;
}

} // namespace platform
