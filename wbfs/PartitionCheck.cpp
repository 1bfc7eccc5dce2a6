// The consistency check of a partition and the repair of its free table.
#include "wbfs/Partition.h"

#include "wbfs/BlockCopy.h"
#include "wbfs/PrintableText.h"

#include <map>

namespace wbfs {
namespace {

// Where tools that size the free table by whole 32-bit words put it: one sector earlier than
// readers look for some block counts (4096k + 1 to 4096k + 7 at 512-byte sectors).
std::uint32_t wordSizedTableSector(const Geometry& g, std::uint32_t* size)
{
    *size = ((g.headBlockCount + 31) / 32) * 4;
    // With 4097 head blocks the size is 129 words, or 516 bytes. In a block of 2 MiB with 512-byte
    // sectors the table then starts at sector 4094, while 4096 head blocks need 512 bytes and give
    // sector 4095.
    return static_cast<std::uint32_t>((g.blockSize - *size) >> g.hdSectorShift);
}

} // namespace

// Looks for an intact table at the other position and adds a note only if it agrees with the games
// on every block. A failed read or a mismatch returns silently, because this only adds a hint to
// errors already reported.
void Partition::noteLegacyTable(const UsedBlocks& used, CheckReport& report)
{
    std::uint32_t size = 0;
    const std::uint32_t sector = wordSizedTableSector(geometry_, &size);
    if (sector == geometry_.freeTableSector) return;
    std::vector<unsigned char> bytes(size);
    if (!device_->readAt(std::uint64_t{sector} << geometry_.hdSectorShift, bytes.data(), bytes.size())) return;
    const FreeTable there = FreeTable::decode(geometry_, bytes.data());
    // Equal values are a disagreement: a block must be either free or used, so one such block
    // rules the table out.
    for (std::uint32_t b = 1; b < geometry_.blockCount; ++b)
        if (there.isFree(b) == used[b]) return;
    report.notes.push_back("a free table that matches the games lies at hd sector " + std::to_string(sector) +
                           ", one sector before where readers look (hd sector " +
                           std::to_string(geometry_.freeTableSector) + "): written for this size by an older "
                           "version of this tool; \"check repair\" writes it in its place");
}

// Collects all findings instead of stopping at the first, and writes nothing. The walk over the
// used slots records an owner for each block, and the pass over the blocks then finds those marked
// used without an owner.
CheckReport Partition::check()
{
    CheckReport report;
    const Geometry& g = geometry_;
    std::vector<std::string> owner(g.blockCount);
    std::map<std::string, std::uint32_t> ids;
    UsedBlocks used(g.blockCount, false);
    bool allRead = true;
    for (std::uint32_t slot : usedSlots()) {
        std::string why;
        auto entry = readDisc(slot, &why);
        if (!entry) {
            report.errors.push_back(why);
            // The used map now lacks this disc's blocks, so it must not be compared with a table
            // at the other position.
            allRead = false;
            continue;
        }
        if (!entry->damage.empty()) report.errors.push_back(entry->damage);
        const std::string id = entry->id();
        const std::string name = printableId(id) + " (slot " + std::to_string(slot) + ")";
        if (head_[kDiscTableOffset + slot] != 1)
            report.notes.push_back("slot " + std::to_string(slot) + " is marked " +
                                   std::to_string(head_[kDiscTableOffset + slot]) + " instead of 1");
        if (ids.count(id))
            report.errors.push_back("disc " + printableId(id) + " is stored twice (slots " +
                                    std::to_string(ids[id]) + " and " + std::to_string(slot) + ")");
        // Keeps the latest slot, so copies in slots 0, 1 and 2 are reported as 0 and 1, then 1 and
        // 2.
        ids[id] = slot;
        for (std::uint16_t b : entry->blocks) {
            if (b == 0) continue;
            used[b] = true;
            // The first owner stays: a block shared by three discs gives two errors that both name
            // the first. A disc that lists a block twice is reported against itself.
            if (!owner[b].empty())
                report.errors.push_back("block " + std::to_string(b) + " is used twice: by " + owner[b] +
                                        " and by " + name);
            else
                owner[b] = name;
            if (isBlockFree(b))
                report.errors.push_back("disc " + name + " points at free block " + std::to_string(b));
        }
    }
    for (std::uint32_t b = 1; b < g.blockCount; ++b) {
        if (!owner[b].empty() || isBlockFree(b)) continue;
        if (b == g.blockCount - 1)
            report.notes.push_back("the last block " + std::to_string(b) +
                                   " is marked used but no disc uses it (old WBFS writer)");
        else
            report.errors.push_back("block " + std::to_string(b) + " is leaked: marked used, but no disc uses it");
    }
    if (freeTable_.marksPastEndFree())
        report.notes.push_back("the free table marks blocks past the end as free (old WBFS writer)");
    if (allRead && !report.errors.empty()) noteLegacyTable(used, report);
    return report;
}

std::optional<RepairReport> Partition::repair(std::string* error)
{
    auto used = usedBlocks(error);
    // Building a table without every disc info would free the blocks of the disc that could not be
    // read.
    if (!used) return std::nullopt;
    // Counted against the old table, before it is replaced below.
    const TableDamage damage = tableDamage(*used);
    RepairReport report;
    report.markedUsedBlocks = damage.usedMarkedFree;
    report.freedBlocks = damage.leaked;
    FreeTable table = FreeTable::fromUsed(geometry_, *used);
    // Nothing is written when the table already says exactly this.
    if (table == freeTable_ && !freeTable_.marksPastEndFree()) return report;
    // The table's sectors whole: the table, then zeros to the end of block 0.
    std::vector<unsigned char> bytes = table.encode();
    bytes.resize(std::size_t{geometry_.freeTableSectors} << geometry_.hdSectorShift, 0);
    if (!device_->writeAt(geometry_.freeTableOffset(), bytes.data(), bytes.size()) || !device_->flush()) {
        failWith(error, "could not write the free table: " + device_->lastError());
        return std::nullopt;
    }
    // Taken over only after the flush, so after a failure another repair still sees the difference
    // and writes again.
    freeTable_ = std::move(table);
    report.changed = true;
    return report;
}

} // namespace wbfs
