#include "wbfs/Partition.h"

#include "wbfs/BlockCopy.h"
#include "wbfs/ByteOrder.h"

#include <cstring>

namespace wbfs {

bool Partition::format(platform::BlockDevice& device, std::string* error)
{
    auto g = geometryForFormat(device.size(), device.sectorSize(), error);
    if (!g) return false;
    // The old head goes first, so that an interrupted format never shows a half-written
    // partition under a valid magic.
    std::vector<unsigned char> sector(g->hdSectorSize, 0);
    if (!device.writeAt(0, sector.data(), sector.size()) || !device.flush())
        return failWith(error, "could not write the WBFS head: " + device.lastError());
    // Disc infos and free table: all of block 0 after the head.
    {
        const std::uint64_t span = g->blockSize - g->hdSectorSize;
        std::vector<unsigned char> zeros(std::min<std::uint64_t>(span, kChunkBytes), 0);
        for (std::uint64_t at = 0; at < span; at += zeros.size()) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(zeros.size(), span - at));
            if (!device.writeAt(g->hdSectorSize + at, zeros.data(), n))
                return failWith(error, "could not write the WBFS disc infos: " + device.lastError());
        }
    }
    const std::vector<unsigned char> table = FreeTable::fromUsed(*g, UsedBlocks{}).encode(); // all free
    if (!device.writeAt(g->freeTableOffset(), table.data(), table.size()) || !device.flush())
        return failWith(error, "could not write the WBFS free table: " + device.lastError());
    std::memcpy(sector.data(), "WBFS", 4);
    writeBe32(sector.data() + 4, g->hdSectorCount);
    sector[8] = static_cast<unsigned char>(g->hdSectorShift);
    sector[9] = static_cast<unsigned char>(g->blockShift);
    sector[10] = 1; // version
    if (!device.writeAt(0, sector.data(), sector.size()) || !device.flush())
        return failWith(error, "could not write the WBFS head: " + device.lastError());
    return true;
}

} // namespace wbfs
