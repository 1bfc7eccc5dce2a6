#include "wbfs/SlotReader.h"

#include "wbfs/WiiDisc.h"

#include <algorithm>
#include <cstring>

namespace wbfs {

SlotReader::SlotReader(platform::BlockDevice& device, const Geometry& geometry, std::vector<std::uint16_t> blocks)
    : device_(device), geometry_(geometry), blocks_(std::move(blocks))
{
    std::uint64_t last = 0;
    for (std::size_t i = 0; i < blocks_.size(); ++i)
        if (blocks_[i] != 0) last = i + 1;
    size_ = last * geometry_.blockSize;
    if (hasPartitions(*this)) {
        if (size_ < kSingleLayerDiscSize)
            size_ = kSingleLayerDiscSize;
        else if (size_ < kDualLayerDiscSize)
            size_ = kDualLayerDiscSize;
    }
}

bool SlotReader::read(std::uint64_t offset, void* data, std::size_t length)
{
    auto* bytes = static_cast<unsigned char*>(data);
    while (length > 0) {
        const std::uint64_t index = offset / geometry_.blockSize;
        const std::uint64_t within = offset % geometry_.blockSize;
        const std::size_t piece =
            static_cast<std::size_t>(std::min<std::uint64_t>(length, geometry_.blockSize - within));
        if (index < blocks_.size() && blocks_[index] != 0) {
            const std::uint64_t at = std::uint64_t{blocks_[index]} * geometry_.blockSize + within;
            if (!device_.readAt(at, bytes, piece)) {
                lastError_ = device_.lastError();
                return false;
            }
        } else {
            std::memset(bytes, 0, piece);
        }
        bytes += piece;
        offset += piece;
        length -= piece;
    }
    return true;
}

bool SlotReader::mayHoldData(std::uint64_t offset, std::uint64_t length)
{
    if (length == 0) return false;
    const std::uint64_t first = offset / geometry_.blockSize;
    const std::uint64_t last = (offset + length - 1) / geometry_.blockSize;
    for (std::uint64_t b = first; b <= last && b < blocks_.size(); ++b)
        if (blocks_[b] != 0) return true;
    return false;
}

} // namespace wbfs
