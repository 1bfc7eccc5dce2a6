/*
 * Keeps the free-block bitmap in memory, converts it from and to its big-endian form, and hands
 * out blocks from it. Block b is bit (b - 1) % 32 of word (b - 1) / 32, so block 34 is bit 1 of
 * word 1. Block 0 and blocks past the end read as used and cannot be changed. The allocator works
 * directly on the caller's table, which must be encoded afterwards for the changes to reach the
 * medium.
 */
#include "wbfs/FreeTable.h"

#include "wbfs/ByteOrder.h"

namespace wbfs {

FreeTable::FreeTable(const Geometry& geometry)
    : words_(geometry.freeTableSize / 4, 0), blockCount_(geometry.blockCount)
{
}

// Bits past the last block are kept as read, so encode returns them unchanged and operator==
// compares them too.
FreeTable FreeTable::decode(const Geometry& geometry, const unsigned char* bytes)
{
    FreeTable table(geometry);
    for (std::size_t i = 0; i < table.words_.size(); ++i) table.words_[i] = readBe32(bytes + i * 4);
    return table;
}

FreeTable FreeTable::fromUsed(const Geometry& geometry, const UsedBlocks& used)
{
    FreeTable table(geometry);
    for (std::uint32_t b = 1; b < table.blockCount_; ++b) table.setFree(b, b >= used.size() || !used[b]);
    return table;
}

std::vector<unsigned char> FreeTable::encode() const
{
    std::vector<unsigned char> bytes(words_.size() * 4);
    for (std::size_t i = 0; i < words_.size(); ++i) writeBe32(bytes.data() + i * 4, words_[i]);
    return bytes;
}

bool FreeTable::isFree(std::uint32_t block) const
{
    if (block == 0 || block >= blockCount_) return false;
    const std::uint32_t bit = block - 1;
    return (words_[bit / 32] >> (bit % 32)) & 1u;
}

void FreeTable::setFree(std::uint32_t block, bool isFree)
{
    if (block == 0 || block >= blockCount_) return;
    const std::uint32_t bit = block - 1;
    if (isFree)
        words_[bit / 32] |= 1u << (bit % 32);
    else
        words_[bit / 32] &= ~(1u << (bit % 32));
}

void FreeTable::markUsed(const UsedBlocks& used)
{
    for (std::uint32_t b = 1; b < blockCount_ && b < used.size(); ++b)
        if (used[b]) setFree(b, false);
}

std::uint32_t FreeTable::freeCount() const
{
    std::uint32_t count = 0;
    for (std::uint32_t b = 1; b < blockCount_; ++b)
        if (isFree(b)) ++count;
    return count;
}

// The last block, blockCount_ - 1, has bit blockCount_ - 2, so the search starts one bit later.
// With 100 blocks, bits 0 to 98 are covered and bits 99 to 127 are tested.
bool FreeTable::marksPastEndFree() const
{
    if (blockCount_ == 0) return false;
    for (std::size_t bit = blockCount_ - 1; bit < words_.size() * 32; ++bit)
        if ((words_[bit / 32] >> (bit % 32)) & 1u) return true;
    return false;
}

std::uint32_t BlockAllocator::next()
{
    for (; from_ < blockCount_; ++from_) {
        if (!table_.isFree(from_) || (from_ < used_.size() && used_[from_])) continue;
        table_.setFree(from_, false);
        return from_++;
    }
    return 0;
}

} // namespace wbfs
