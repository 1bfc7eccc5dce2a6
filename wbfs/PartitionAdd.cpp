// Adding a disc to a partition: which blocks to store, where they go, and the order in which
// the data and the records that point at it reach the medium.
#include "wbfs/Partition.h"

#include "wbfs/BlockCopy.h"
#include "wbfs/ByteOrder.h"
#include "wbfs/PrintableText.h"

#include <algorithm>
#include <map>

namespace wbfs {

BlockCandidates Partition::candidateBlocks(DiscReader& disc, const StoragePlan& plan)
{
    const std::uint64_t bs = geometry_.blockSize;
    std::map<std::uint32_t, bool> blocks; // block, sure
    blocks[0] = true;                     // the header block is always kept
    for (const bool sure : {false, true}) {
        for (const DiscRange& range : sure ? plan.used : plan.probed) {
            const std::uint64_t end = std::min(range.end, std::max<std::uint64_t>(disc.size(), bs));
            if (range.begin >= end) continue;
            for (std::uint64_t b = range.begin / bs; b * bs < end; ++b) {
                const auto index = static_cast<std::uint32_t>(std::min<std::uint64_t>(b, UINT32_MAX));
                blocks[index] = blocks[index] || sure;
            }
        }
    }
    BlockCandidates result;
    for (const auto& [b, sure] : blocks) {
        if (b != 0 && !disc.mayHoldData(std::uint64_t{b} * bs, bs)) continue;
        result.blocks.push_back(b);
        result.sure.push_back(sure);
    }
    return result;
}

std::optional<std::uint32_t> Partition::estimateBlocks(DiscReader& disc, const StoragePlan& plan,
                                                       const ProgressFn& progress, std::string* error)
{
    const BlockCandidates candidates = candidateBlocks(disc, plan);
    AlignedBuffer buffer(geometry_.blockSize);
    if (!buffer) {
        failWith(error, "out of memory");
        return std::nullopt;
    }
    struct Counter {
        std::uint32_t count = 0;
        std::uint32_t limit;
        std::string* error;
        bool operator()(std::uint32_t index, const unsigned char*)
        {
            if (index >= limit) return failWith(error, "the disc is larger than a Wii disc");
            ++count;
            return true;
        }
        bool runDone() { return true; }
    } counter{0, geometry_.blocksPerDisc, error};
    if (!forEachStoredBlock(disc, candidates, geometry_.blockSize, buffer, false, progress, error, counter))
        return std::nullopt;
    return counter.count;
}

bool Partition::addDisc(DiscReader& disc, const StoragePlan& plan, const ProgressFn& progress,
                        std::uint32_t* slotOut, std::string* error, TableDamage* damage)
{
    unsigned char header[kDiscHeaderCopySize];
    const std::optional<std::uint32_t> slot = slotForDisc(disc, header, error);
    if (!slot) return false;

    // Blocks come from the free table, never one a game uses; the table written back marks
    // every block a game uses as used, mending what an old interruption or writer left.
    const std::optional<UsedBlocks> used = usedBlocks(error);
    if (!used) return false;
    if (damage) *damage = tableDamage(*used);
    FreeTable table = freeTable_;
    table.markUsed(*used);
    BlockAllocator allocator(table, *used, geometry_.blockCount);

    // Nothing points at the new blocks until the slot byte is set, so an interruption before
    // that leaves at worst leaked blocks: the slot byte goes last, once the data, the disc info
    // and the table are on the medium. The data is flushed on its own first, so that a write
    // error of the copy is reported before any record is written.
    std::vector<std::uint16_t> blockTable(geometry_.blocksPerDisc, 0);
    if (!storeBlocks(disc, plan, progress, allocator, blockTable, error) || !flush(error)) return false;
    if (!writeDiscInfo(*slot, header, blockTable, error) || !writeFreeTable(table, error) || !flush(error))
        return false;
    if (!writeSlotByte(*slot, 1, error)) return false;
    freeTable_ = std::move(table);
    if (slotOut) *slotOut = *slot;
    return true;
}

std::optional<std::uint32_t> Partition::slotForDisc(DiscReader& disc, unsigned char* header, std::string* error)
{
    if (!disc.read(0, header, kDiscHeaderCopySize)) {
        failWith(error, "read error: " + disc.lastError());
        return std::nullopt;
    }
    if (!hasWiiMagic(header)) {
        failWith(error, "not a Wii disc (no Wii disc magic)");
        return std::nullopt;
    }
    const std::string id = discId(header);
    if (findDisc(id, nullptr, false)) {
        failWith(error, "disc " + printableId(id) + " is already on this partition");
        return std::nullopt;
    }
    const std::optional<std::uint32_t> slot = firstFreeSlot();
    if (!slot) failWith(error, "no space left on device: the disc table is full");
    return slot;
}

bool Partition::storeBlocks(DiscReader& disc, const StoragePlan& plan, const ProgressFn& progress,
                            BlockAllocator& allocator, std::vector<std::uint16_t>& blockTable, std::string* error)
{
    const BlockCandidates candidates = candidateBlocks(disc, plan);
    // A plain image file is copied inside the kernel when the device has a descriptor for it,
    // so its blocks are only probed for data; otherwise the data passes through the buffer.
    std::uint64_t unusedOffset = 0;
    const bool inKernel = device_->fd() >= 0 && disc.plainFileAt(0, &unusedOffset) >= 0;
    AlignedBuffer buffer(std::max<std::uint64_t>(inKernel ? kChunkBytes : kBufferBytes, geometry_.blockSize));
    if (!buffer) return failWith(error, "out of memory");
    BlockCopier copier(*device_, geometry_, disc, allocator, blockTable, buffer, inKernel, error);
    return forEachStoredBlock(disc, candidates, geometry_.blockSize, buffer, !inKernel, progress, error, copier);
}

bool Partition::writeDiscInfo(std::uint32_t slot, const unsigned char* header,
                              const std::vector<std::uint16_t>& blockTable, std::string* error)
{
    // The geometry sizes the disc info for the header copy and the whole block table.
    std::vector<unsigned char> info(geometry_.discInfoSize, 0);
    std::copy(header, header + kDiscHeaderCopySize, info.begin());
    for (std::size_t i = 0; i < blockTable.size(); ++i)
        writeBe16(info.data() + kDiscHeaderCopySize + i * 2, blockTable[i]);
    if (!device_->writeAt(geometry_.discInfoOffset(slot), info.data(), info.size()))
        return failWith(error, "could not write the disc info: " + device_->lastError());
    return true;
}

} // namespace wbfs
