#pragma once
// Copying disc blocks into a partition: the buffers, the kernel copy, the writeback that keeps a
// long copy's dirty memory bounded, and the walk over the blocks of a disc that hold data.
#include "platform/BlockDevice.h"
#include "wbfs/DiscReader.h"
#include "wbfs/DiscWriter.h"
#include "wbfs/Failure.h"
#include "wbfs/FreeTable.h"
#include "wbfs/Geometry.h"
#include "wbfs/Partition.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace wbfs {

using ProgressFn = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Bytes per kernel copy between files, and per buffer where the data passes through memory.
// The buffer is small enough to stay in the processor's cache between the read and the write,
// which copies much faster than a larger one.
inline constexpr std::uint64_t kChunkBytes = 16u << 20;
inline constexpr std::uint64_t kBufferBytes = 2u << 20;

// A heap buffer aligned for direct and large I/O.
class AlignedBuffer {
public:
    explicit AlignedBuffer(std::size_t size)
        : size_(size), data_(static_cast<unsigned char*>(std::aligned_alloc(4096, (size + 4095) & ~std::size_t{4095})))
    {
    }
    ~AlignedBuffer() { std::free(data_); }
    AlignedBuffer(const AlignedBuffer&) = delete;
    AlignedBuffer& operator=(const AlignedBuffer&) = delete;
    unsigned char* data() { return data_; }
    std::size_t size() const { return size_; }
    explicit operator bool() const { return data_ != nullptr; }

private:
    std::size_t size_;
    unsigned char* data_;
};

// Pushes the data of a long copy towards the medium while the copy goes on, so that the
// flush that must come before the disc info finds little left to do, and so that dirty
// memory stays bounded. Each range written is queued for writeback at once; once more than
// kWritebackBytes are in flight, the oldest ranges are waited for. Where sync_file_range is
// not supported, nothing is done here and the final flush does all the work.
class Writeback {
public:
    explicit Writeback(int fd) : fd_(fd), enabled_(fd >= 0) {}

    // False with the system's error text when the writeback of a range failed: such an
    // error is reported here once and not again by the later flush of the same descriptor.
    bool written(std::uint64_t offset, std::uint64_t length, std::string* error);

private:
    static constexpr std::uint64_t kWritebackBytes = 64u << 20;
    struct Range {
        std::uint64_t offset;
        std::uint64_t length;
    };
    bool sync(std::uint64_t offset, std::uint64_t length, unsigned int flags, std::string* error);

    int fd_;
    bool enabled_ = true;
    std::deque<Range> pending_;
    std::uint64_t inFlight_ = 0;
};

// Whether a disc block holds data. The block's first bytes usually tell (a block of game data
// rarely starts with 4 KiB of zeros); only when they are all zeros is the whole block read.
bool blockHoldsData(DiscReader& disc, std::uint64_t offset, std::uint64_t blockSize,
                    unsigned char* scratch, bool* holds);

// Walks the candidate blocks in runs of consecutive blocks and calls visit(index, data) for
// every block that is sure or holds data. With needData, each run is read into buffer and
// data points at the block's bytes; without it, blocks that are not sure are only probed for
// data and data is nullptr. visit.runDone() is called after each run, before buffer is used
// again.
template <typename Visit>
bool forEachStoredBlock(DiscReader& disc, const BlockCandidates& plan, std::uint64_t blockSize,
                        AlignedBuffer& buffer, bool needData, const ProgressFn& progress, std::string* error,
                        Visit&& visit)
{
    const std::vector<std::uint32_t>& candidates = plan.blocks;
    const std::size_t perChunk = std::max<std::size_t>(1, buffer.size() / blockSize);
    const std::uint64_t total = candidates.size() * blockSize;
    std::size_t i = 0;
    while (i < candidates.size()) {
        std::size_t n = 1;
        while (i + n < candidates.size() && n < perChunk && candidates[i + n] == candidates[i] + n) ++n;
        const std::uint64_t offset = std::uint64_t{candidates[i]} * blockSize;
        if (needData && !disc.read(offset, buffer.data(), static_cast<std::size_t>(n * blockSize)))
            return failWith(error, "read error: " + disc.lastError());
        for (std::size_t k = 0; k < n; ++k) {
            const std::uint32_t index = candidates[i + k];
            const bool sure = plan.sure[i + k];
            bool holds = true;
            if (needData) {
                const unsigned char* data = buffer.data() + k * blockSize;
                if (!sure) holds = !isAllZero(data, static_cast<std::size_t>(blockSize));
                if (holds && !visit(index, data)) return false;
            } else {
                if (!sure &&
                    !blockHoldsData(disc, std::uint64_t{index} * blockSize, blockSize, buffer.data(), &holds))
                    return failWith(error, "read error: " + disc.lastError());
                if (holds && !visit(index, nullptr)) return false;
            }
        }
        if (!visit.runDone()) return false;
        i += n;
        if (progress) progress(i * blockSize, total);
    }
    return true;
}

// The visitor of forEachStoredBlock that stores a disc: each block that holds data gets the
// next block of the allocator and is written there, consecutive blocks in one write. A plain
// image file (inKernel) is copied inside the kernel; other containers pass through buffer.
// table receives the disc's block table.
class BlockCopier {
public:
    BlockCopier(platform::BlockDevice& device, const Geometry& geometry, DiscReader& disc,
                BlockAllocator& allocator, std::vector<std::uint16_t>& table, AlignedBuffer& buffer,
                bool inKernel, std::string* error)
        : device_(device), geometry_(geometry), disc_(disc), allocator_(allocator), table_(table),
          buffer_(buffer), writeback_(device.fd()), inKernel_(inKernel), error_(error)
    {
    }
    bool operator()(std::uint32_t index, const unsigned char* data);
    bool runDone();

private:
    platform::BlockDevice& device_;
    const Geometry& geometry_;
    DiscReader& disc_;
    BlockAllocator& allocator_;
    std::vector<std::uint16_t>& table_;
    AlignedBuffer& buffer_;
    Writeback writeback_;
    bool inKernel_;
    std::string* error_;
    // The pending run of data to write: consecutive disc blocks into consecutive partition blocks.
    std::uint32_t runFirst_ = 0;
    std::uint32_t runLength_ = 0;
    const unsigned char* runData_ = nullptr;
    std::uint32_t runDiscBlock_ = 0;
};

} // namespace wbfs
