// The disc infos of a WBFS partition: per used slot the copy of the disc header (ID, title) and
// the block table that maps the disc's blocks to the partition's blocks.
//
// The partition is fixed: 1 GiB, 512-byte hd sectors, 128 MiB blocks (8 blocks), so that a disc
// info is one hd sector and the whole table fits a short input. Slots 0 and 1 are marked used.
// Input layout: bytes 0-511 the disc info of slot 0, 512-1023 that of slot 1, 1024-1027 the
// free-table word; the next 256 bytes are the start of partition block 1, which the tables may
// point at, and the rest is written 0x40000 into that block, where a disc keeps its partition
// tables.
#include "fuzz/FuzzSupport.h"
#include "platform/RawDevice.h"
#include "wbfs/ByteOrder.h"
#include "wbfs/Partition.h"
#include "wbfs/StoragePlan.h"
#include "wbfs/WiiDisc.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::uint32_t kSectorShift = 9;
constexpr std::uint32_t kBlockShift = 27;
constexpr std::uint64_t kBlockSize = std::uint64_t{1} << kBlockShift;
constexpr std::uint64_t kPartitionSize = 8 * kBlockSize;
constexpr std::size_t kInfoBytes = 512;
constexpr std::size_t kFreeTableAt = 2 * kInfoBytes;
constexpr std::size_t kBlockDataAt = kFreeTableAt + 4;
constexpr std::size_t kBlockStartBytes = 0x100;
constexpr std::uint64_t kPartitionInfoOffset = 0x40000;

void writePart(fuzz::MemoryFile& file, std::uint64_t offset, const std::uint8_t* data,
               std::size_t size, std::size_t from, std::size_t length)
{
    if (from >= size) return;
    file.write(offset, data + from, std::min(length, size - from));
}

// Reads a little at both ends of every stored block of the disc, through the slot's table.
void readThroughSlots(wbfs::Partition& partition)
{
    std::vector<unsigned char> buffer(4096);
    for (std::uint32_t slot : partition.usedSlots()) {
        auto entry = partition.readDisc(slot, nullptr);
        if (!entry) continue;
        (void)entry->id();
        (void)entry->titleBytes();
        auto disc = partition.openDisc(*entry);
        for (std::size_t i = 0; i < entry->blocks.size(); ++i) {
            if (entry->blocks[i] == 0) continue;
            const std::uint64_t start = i * kBlockSize;
            (void)disc->read(start, buffer.data(), buffer.size());
            (void)disc->read(start + kBlockSize - buffer.size() / 2, buffer.data(), buffer.size());
        }
        (void)disc->read(disc->size(), buffer.data(), buffer.size());
        (void)disc->mayHoldData(0, disc->size());
        wbfs::CommonKeys noKeys;
        (void)wbfs::planStorage(*disc, wbfs::PartitionSelection::All, noKeys, nullptr);
        (void)partition.findDisc(entry->id(), nullptr);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::MemoryFile device;
    unsigned char head[512] = {'W', 'B', 'F', 'S'};
    wbfs::writeBe32(head + 4, static_cast<std::uint32_t>(kPartitionSize >> kSectorShift));
    head[8] = kSectorShift;
    head[9] = kBlockShift;
    head[10] = 1;
    head[wbfs::kDiscTableOffset] = 1;
    head[wbfs::kDiscTableOffset + 1] = 1;
    device.write(0, head, sizeof head);
    device.resize(kPartitionSize);

    auto g = wbfs::geometryFromHead(static_cast<std::uint32_t>(kPartitionSize >> kSectorShift),
                                    kSectorShift, kBlockShift, kPartitionSize, nullptr);
    if (!g) __builtin_trap(); // the fixed layout above is valid
    writePart(device, g->discInfoOffset(0), data, size, 0, kInfoBytes);
    writePart(device, g->discInfoOffset(1), data, size, kInfoBytes, kInfoBytes);
    writePart(device, g->freeTableOffset(), data, size, kFreeTableAt, 4);
    writePart(device, kBlockSize, data, size, kBlockDataAt, kBlockStartBytes);
    writePart(device, kBlockSize + kPartitionInfoOffset, data, size, kBlockDataAt + kBlockStartBytes, size);

    for (const char* command : {"list", "info", "check"})
        fuzz::runToolQuietly({device.path(), command});

    auto raw = platform::RawDevice::open(device.path(), platform::RawDevice::Access::ReadOnly);
    if (!raw) return 0;
    auto partition = wbfs::Partition::open(std::move(raw), nullptr);
    if (partition) readThroughSlots(*partition);
    return 0;
}
