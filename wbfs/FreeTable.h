#pragma once
#include "wbfs/Geometry.h"

#include <cstdint>
#include <vector>

namespace wbfs {

// Per block of a partition, whether a game's block table points at it. Block 0 (head, disc
// infos, free table) always counts as used.
using UsedBlocks = std::vector<bool>;

// The free-block table of a partition: one bit per block from block 1, set = free, held on the
// medium as big-endian 32-bit words whose lowest bit stands for the lowest block.
class FreeTable {
public:
    FreeTable() = default;
    // A table of geometry's size that marks every block used.
    explicit FreeTable(const Geometry& geometry);
    // The table that marks free exactly the blocks used does not mark (blocks past its end
    // count as not marked).
    static FreeTable fromUsed(const Geometry& geometry, const UsedBlocks& used);
    // The table as it stands in bytes (geometry.freeTableSize of them).
    static FreeTable decode(const Geometry& geometry, const unsigned char* bytes);
    // The bytes to write: geometry.freeTableSize of them.
    std::vector<unsigned char> encode() const;

    bool isFree(std::uint32_t block) const;
    void setFree(std::uint32_t block, bool isFree);
    // Marks used every block that used marks, leaving the others as they are.
    void markUsed(const UsedBlocks& used);
    std::uint32_t freeCount() const;
    // Whether bits beyond the last covered block are set (written so by some old tools).
    bool marksPastEndFree() const;
    bool operator==(const FreeTable& other) const { return words_ == other.words_; }

private:
    std::vector<std::uint32_t> words_;
    std::uint32_t blockCount_ = 0;
};

// Hands out, lowest first, blocks that the free table marks free and that no game uses: a
// damaged table that marks a used block free never gets that block handed out again.
class BlockAllocator {
public:
    BlockAllocator(FreeTable& table, const UsedBlocks& used, std::uint32_t blockCount)
        : table_(table), used_(used), blockCount_(blockCount)
    {
    }
    // The next block, now marked used in the table; 0 when none is left.
    std::uint32_t next();

private:
    FreeTable& table_;
    const UsedBlocks& used_;
    std::uint32_t blockCount_;
    std::uint32_t from_ = 1;
};

} // namespace wbfs
