// The head of a WBFS partition as the tool reads it from a drive: the head sector (magic, hd
// sector count, the two shifts, the slot table) and the free-block table.
//
// Input layout: the first hd sector's worth of bytes (the sector size the head itself names,
// 512 when it names none that fits) is the head sector; the rest is written where the head's
// geometry puts the free table. The device is as large as the partition the head describes
// (a sparse file), or just the input when the head describes nothing usable.
//
// Of the slot table only the first and the last 8 slots keep their bytes (the rest read as
// empty): every used slot costs a disc info read, a full table is the same work hundreds of
// times over and slowed the search down a hundredfold. The disc infos have their own target.
#include "fuzz/FuzzSupport.h"
#include "platform/RawDevice.h"
#include "wbfs/ByteOrder.h"
#include "wbfs/Geometry.h"
#include "wbfs/Partition.h"

#include <algorithm>
#include <vector>

namespace {

constexpr std::uint64_t kLargestDevice = std::uint64_t{1} << 40;
constexpr std::uint32_t kEdgeSlots = 8;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::MemoryFile device;
    std::size_t headBytes = std::min<std::size_t>(size, 512);
    std::uint64_t deviceSize = size;
    std::vector<std::uint8_t> head(data, data + size);
    if (size >= 10) {
        auto g = wbfs::geometryFromHead(wbfs::readBe32(data + 4), data[8], data[9], kLargestDevice,
                                        nullptr);
        if (g) {
            headBytes = std::min<std::size_t>(size, g->hdSectorSize);
            deviceSize = std::max<std::uint64_t>(g->partitionSize(), size);
            device.write(g->freeTableOffset(), data + headBytes, size - headBytes);
            for (std::uint32_t s = kEdgeSlots; s + kEdgeSlots < g->slotCount; ++s)
                if (wbfs::kDiscTableOffset + s < headBytes) head[wbfs::kDiscTableOffset + s] = 0;
        }
    }
    device.write(0, head.data(), headBytes);
    device.resize(std::max(deviceSize, std::uint64_t{headBytes}));

    for (const char* command : {"list", "info"})
        fuzz::runToolQuietly({device.path(), command});
    // The check directly: the tool prints one line per finding, up to one per block, and those
    // writes would take most of each run.
    auto raw = platform::RawDevice::open(device.path(), platform::RawDevice::Access::ReadOnly);
    if (!raw) return 0;
    if (auto partition = wbfs::Partition::open(std::move(raw), nullptr)) {
        const wbfs::CheckReport report = partition->check();
        (void)report;
    }
    return 0;
}
