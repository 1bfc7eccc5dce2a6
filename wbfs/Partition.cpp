#include "wbfs/Partition.h"

#include "wbfs/BlockCopy.h"
#include "wbfs/ByteOrder.h"
#include "wbfs/DiscWriter.h"
#include "wbfs/PrintableText.h"
#include "wbfs/SlotReader.h"

#include <algorithm>
#include <iterator>
#include <cstring>
#include <map>

namespace wbfs {
namespace {

bool fail(std::string* error, const std::string& text) { return failWith(error, text); }

} // namespace

std::uint32_t DiscEntry::usedBlocks() const
{
    return static_cast<std::uint32_t>(
        std::count_if(blocks.begin(), blocks.end(), [](std::uint16_t b) { return b != 0; }));
}

std::unique_ptr<Partition> Partition::open(std::unique_ptr<platform::RawDevice> device,
                                           std::string* error, bool oneDiscFile)
{
    unsigned char first[512] = {};
    if (device->size() < sizeof first || !device->readAt(0, first, sizeof first)) {
        fail(error, "bad magic: the device is too short for a WBFS head");
        return nullptr;
    }
    if (std::memcmp(first, "WBFS", 4) != 0) {
        fail(error, "bad magic: not a WBFS partition");
        return nullptr;
    }
    auto geometry = geometryFromHead(readBe32(first + 4), first[8], first[9], device->size(), error, oneDiscFile);
    if (!geometry) return nullptr;
    std::unique_ptr<Partition> p(new Partition());
    p->geometry_ = *geometry;
    p->head_.assign(geometry->hdSectorSize, 0);
    std::vector<unsigned char> table(geometry->freeTableSize);
    if (!device->readAt(0, p->head_.data(), p->head_.size()) ||
        !device->readAt(geometry->freeTableOffset(), table.data(), table.size())) {
        fail(error, "could not read the WBFS head: " + device->lastError());
        return nullptr;
    }
    p->freeTable_ = FreeTable::decode(*geometry, table.data());
    p->device_ = std::move(device);
    return p;
}

std::vector<std::uint32_t> Partition::usedSlots() const
{
    std::vector<std::uint32_t> slots;
    for (std::uint32_t s = 0; s < geometry_.slotCount; ++s)
        if (head_[kDiscTableOffset + s] != 0) slots.push_back(s);
    return slots;
}

std::optional<std::uint32_t> Partition::firstFreeSlot() const
{
    for (std::uint32_t s = 0; s < geometry_.slotCount; ++s)
        if (head_[kDiscTableOffset + s] == 0) return s;
    return std::nullopt;
}

std::optional<DiscEntry> Partition::readDisc(std::uint32_t slot, std::string* error)
{
    std::vector<unsigned char> info(geometry_.discInfoSize);
    if (!device_->readAt(geometry_.discInfoOffset(slot), info.data(), info.size())) {
        fail(error, "could not read the disc info of slot " + std::to_string(slot) + ": " + device_->lastError());
        return std::nullopt;
    }
    DiscEntry entry;
    entry.slot = slot;
    std::memcpy(entry.header.data(), info.data(), kDiscHeaderCopySize);
    entry.blocks.resize(geometry_.blocksPerDisc);
    std::uint32_t bad = 0;
    for (std::uint32_t i = 0; i < geometry_.blocksPerDisc; ++i) {
        const std::uint16_t block = readBe16(info.data() + kDiscHeaderCopySize + i * 2);
        if (block < geometry_.discBlockCount) {
            entry.blocks[i] = block;
        } else if (bad++ == 0) {
            entry.damage = "bad disc info in slot " + std::to_string(slot) + ": block " + std::to_string(block) +
                           " lies past the end of the partition";
        }
    }
    if (bad > 1) entry.damage += " (and " + std::to_string(bad - 1) + " more)";
    return entry;
}

std::optional<std::uint32_t> Partition::findDisc(const std::string& id, std::string* error, bool acceptPrinted)
{
    std::vector<std::uint32_t> printedMatches;
    for (std::uint32_t slot : usedSlots()) {
        unsigned char header[6];
        if (!device_->readAt(geometry_.discInfoOffset(slot), header, sizeof header)) {
            fail(error, "could not read the disc info of slot " + std::to_string(slot));
            return std::nullopt;
        }
        const std::string raw(reinterpret_cast<const char*>(header), sizeof header);
        if (raw == id) return slot;
        if (acceptPrinted && printableId(raw) == id) printedMatches.push_back(slot);
    }
    if (printedMatches.size() == 1) return printedMatches.front();
    if (printedMatches.size() > 1)
        fail(error, "the ID " + printableId(id) + " names " + std::to_string(printedMatches.size()) +
                        " games; remove or extract them with a tool that takes the exact bytes");
    return std::nullopt;
}

std::optional<UsedBlocks> Partition::usedBlocks(std::string* error)
{
    UsedBlocks used(geometry_.blockCount, false);
    used[0] = true;
    for (std::uint32_t slot : usedSlots()) {
        auto entry = readDisc(slot, error);
        if (!entry) return std::nullopt;
        for (std::uint16_t b : entry->blocks)
            if (b != 0) used[b] = true;
    }
    return used;
}

TableDamage Partition::tableDamage(const UsedBlocks& used) const
{
    TableDamage damage;
    for (std::uint32_t b = 1; b < geometry_.blockCount; ++b) {
        if (used[b] && freeTable_.isFree(b)) ++damage.usedMarkedFree;
        if (!used[b] && !freeTable_.isFree(b)) ++damage.leaked;
    }
    return damage;
}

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
        fail(error, "out of memory");
        return std::nullopt;
    }
    struct Counter {
        std::uint32_t count = 0;
        std::uint32_t limit;
        std::string* error;
        bool operator()(std::uint32_t index, const unsigned char*)
        {
            if (index >= limit) return fail(error, "the disc is larger than a Wii disc");
            ++count;
            return true;
        }
        bool runDone() { return true; }
    } counter{0, geometry_.blocksPerDisc, error};
    if (!forEachStoredBlock(disc, candidates, geometry_.blockSize, buffer, false, progress, error, counter))
        return std::nullopt;
    return counter.count;
}

bool Partition::writeFreeTable(const FreeTable& table, std::string* error)
{
    const std::vector<unsigned char> bytes = table.encode();
    if (!device_->writeAt(geometry_.freeTableOffset(), bytes.data(), bytes.size()))
        return fail(error, "could not write the free table: " + device_->lastError());
    return true;
}

bool Partition::writeHead(std::string* error)
{
    if (!device_->writeAt(0, head_.data(), head_.size()) || !device_->flush())
        return fail(error, "could not write the WBFS head: " + device_->lastError());
    return true;
}

bool Partition::addDisc(DiscReader& disc, const StoragePlan& plan, const ProgressFn& progress,
                        std::uint32_t* slotOut, std::string* error, TableDamage* damage)
{
    unsigned char header[kDiscHeaderCopySize];
    if (!disc.read(0, header, sizeof header)) return fail(error, "read error: " + disc.lastError());
    if (!hasWiiMagic(header)) return fail(error, "not a Wii disc (no Wii disc magic)");
    const std::string id = discId(header);
    if (findDisc(id, nullptr, false)) return fail(error, "disc " + printableId(id) + " is already on this partition");
    const std::optional<std::uint32_t> slot = firstFreeSlot();
    if (!slot) return fail(error, "no space left on device: the disc table is full");

    // Which disc blocks to store.
    const BlockCandidates candidates = candidateBlocks(disc, plan);

    // Where to put them: blocks the free table marks free and no game uses. The table is
    // mended on the way: a block a game uses is marked used in what is written back.
    const auto used = usedBlocks(error);
    if (!used) return false;
    if (damage) *damage = tableDamage(*used);
    FreeTable table = freeTable_;
    for (std::uint32_t b = 1; b < geometry_.blockCount; ++b)
        if ((*used)[b]) table.setFree(b, false);
    BlockAllocator allocator(table, *used, geometry_.blockCount);

    // A plain image file is copied inside the kernel, so its blocks are only probed for data;
    // other containers are read into the buffer and written from there.
    std::uint64_t unusedOffset = 0;
    const bool inKernel = disc.plainFileAt(0, &unusedOffset) >= 0;
    AlignedBuffer buffer(std::max<std::uint64_t>(inKernel ? kChunkBytes : kBufferBytes, geometry_.blockSize));
    if (!buffer) return fail(error, "out of memory");
    std::vector<std::uint16_t> blockTable(geometry_.blocksPerDisc, 0);
    BlockCopier copier(*device_, geometry_, disc, allocator, blockTable, buffer, inKernel, error);
    if (!forEachStoredBlock(disc, candidates, geometry_.blockSize, buffer, !inKernel, progress, error, copier))
        return false;
    if (!device_->flush()) return fail(error, "write error: " + device_->lastError());

    // The disc info, then the free table, then the slot byte, each on the medium before the next.
    std::vector<unsigned char> info(geometry_.discInfoSize, 0);
    if (info.size() < sizeof header + blockTable.size() * 2)
        return fail(error, "the disc info is too small for its block table");
    std::copy(std::begin(header), std::end(header), info.begin());
    for (std::size_t i = 0; i < blockTable.size(); ++i)
        writeBe16(info.data() + kDiscHeaderCopySize + i * 2, blockTable[i]);
    if (!device_->writeAt(geometry_.discInfoOffset(*slot), info.data(), info.size()))
        return fail(error, "could not write the disc info: " + device_->lastError());
    if (!writeFreeTable(table, error)) return false;
    if (!device_->flush()) return fail(error, "write error: " + device_->lastError());
    head_[kDiscTableOffset + *slot] = 1;
    if (!writeHead(error)) {
        head_[kDiscTableOffset + *slot] = 0;
        return false;
    }
    freeTable_ = std::move(table);
    if (slotOut) *slotOut = *slot;
    return true;
}

bool Partition::removeDisc(const std::string& id, std::string* error)
{
    std::string why;
    auto slot = findDisc(id, &why);
    if (!slot) return fail(error, why.empty() ? "disc " + printableId(id) + " is not on this partition" : why);
    auto entry = readDisc(*slot, &why);
    const std::string name = printableId(entry ? entry->id() : id);
    head_[kDiscTableOffset + *slot] = 0;
    if (!writeHead(error)) {
        head_[kDiscTableOffset + *slot] = 1;
        return false;
    }
    if (!entry) return fail(error, "disc " + name + " removed, but its blocks stay allocated: " + why);
    // Blocks that another disc also points at stay allocated, and are marked so.
    auto others = usedBlocks(&why);
    if (!others) return fail(error, "disc " + name + " removed, but its blocks stay allocated: " + why);
    FreeTable table = freeTable_;
    for (std::uint16_t b : entry->blocks)
        if (b != 0 && !(*others)[b]) table.setFree(b, true);
    for (std::uint32_t b = 1; b < geometry_.blockCount; ++b)
        if ((*others)[b]) table.setFree(b, false);
    if (!writeFreeTable(table, error) || !device_->flush()) return fail(error, "could not write the free table");
    freeTable_ = std::move(table);
    return true;
}

std::unique_ptr<DiscReader> Partition::openDisc(const DiscEntry& entry)
{
    return std::make_unique<SlotReader>(*device_, geometry_, entry.blocks);
}

bool copyDisc(DiscReader& from, DiscWriter& to, const ProgressFn& progress, std::string* error)
{
    AlignedBuffer buffer(kBufferBytes);
    if (!buffer) return fail(error, "out of memory");
    const std::uint64_t total = from.size();
    for (std::uint64_t offset = 0; offset < total; offset += kBufferBytes) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kBufferBytes, total - offset));
        if (from.mayHoldData(offset, n)) {
            if (!from.read(offset, buffer.data(), n)) return fail(error, "read error: " + from.lastError());
            if (!to.write(offset, buffer.data(), n)) return fail(error, to.lastError());
        }
        if (progress) progress(offset + n, total);
    }
    if (!to.finish(total)) return fail(error, to.lastError());
    return true;
}

} // namespace wbfs
