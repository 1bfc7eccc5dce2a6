// The head of a WBFS partition as the tool reads it from a drive: the head sector (magic, hd
// sector count, the two shifts, the slot table) and the free-block table.
//
// Input layout: the first hd sector's worth of bytes (the sector size the head itself names,
// 512 when it names none that fits) is the head sector; the rest is written where the head's
// geometry puts the free table. The device is as large as the partition the head describes
// (a sparse file), or just the input when the head describes nothing usable.
#include "fuzz/FuzzSupport.h"
#include "wbfs/ByteOrder.h"
#include "wbfs/Geometry.h"
#include "wbfs/Partition.h"

#include <algorithm>

namespace {

constexpr std::uint64_t kLargestDevice = std::uint64_t{1} << 40;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::MemoryFile device;
    std::size_t headBytes = std::min<std::size_t>(size, 512);
    std::uint64_t deviceSize = size;
    if (size >= 10) {
        auto g = wbfs::geometryFromHead(wbfs::readBe32(data + 4), data[8], data[9], kLargestDevice,
                                        nullptr);
        if (g) {
            headBytes = std::min<std::size_t>(size, g->hdSectorSize);
            deviceSize = std::max<std::uint64_t>(g->partitionSize(), size);
            device.write(g->freeTableOffset(), data + headBytes, size - headBytes);
        }
    }
    device.write(0, data, headBytes);
    device.resize(std::max(deviceSize, std::uint64_t{headBytes}));

    for (const char* command : {"list", "info", "check"})
        fuzz::runToolQuietly({device.path(), command});
    return 0;
}
