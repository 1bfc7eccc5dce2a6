#pragma once
#include "platform/BlockDevice.h"
#include "wbfs/DiscReader.h"
#include "wbfs/Geometry.h"

#include <cstdint>
#include <vector>

namespace wbfs {

// The plain disc stored in one slot of a partition, read through the slot's block table.
// Disc blocks the table does not store read as zeros. Its size reaches the end of the last
// stored block, and at least the single-layer size for a disc with partitions.
class SlotReader final : public DiscReader {
public:
    SlotReader(platform::BlockDevice& device, const Geometry& geometry, std::vector<std::uint16_t> blocks);
    std::uint64_t size() const override { return size_; }
    bool read(std::uint64_t offset, void* data, std::size_t length) override;
    bool mayHoldData(std::uint64_t offset, std::uint64_t length) override;
    const char* formatName() const override { return "WBFS"; }

private:
    platform::BlockDevice& device_;
    Geometry geometry_;
    std::vector<std::uint16_t> blocks_;
    std::uint64_t size_ = 0;
};

} // namespace wbfs
