#include "wbfs/Partition.h"

#include "wbfs/ByteOrder.h"
#include "wbfs/DiscWriter.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <deque>
#include <map>
#include <set>

namespace wbfs {
namespace {

// Bytes per kernel copy between files, and per buffer where the data passes through memory.
// The buffer is small enough to stay in the processor's cache between the read and the write,
// which copies much faster than a larger one.
constexpr std::uint64_t kChunkBytes = 16u << 20;
constexpr std::uint64_t kBufferBytes = 2u << 20;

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

bool fail(std::string* error, const std::string& text)
{
    if (error) *error = text;
    return false;
}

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
    bool written(std::uint64_t offset, std::uint64_t length, std::string* error)
    {
        if (!enabled_ || length == 0) return true;
        if (!sync(offset, length, SYNC_FILE_RANGE_WRITE, error)) return false;
        if (!enabled_) return true;
        pending_.push_back({offset, length});
        inFlight_ += length;
        while (inFlight_ > kWritebackBytes) {
            const Range oldest = pending_.front();
            pending_.pop_front();
            inFlight_ -= oldest.length;
            if (!sync(oldest.offset, oldest.length,
                      SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER, error))
                return false;
        }
        return true;
    }

private:
    static constexpr std::uint64_t kWritebackBytes = 64u << 20;
    struct Range {
        std::uint64_t offset;
        std::uint64_t length;
    };

    bool sync(std::uint64_t offset, std::uint64_t length, unsigned int flags, std::string* error)
    {
        int rc;
        do
            rc = ::sync_file_range(fd_, static_cast<off_t>(offset), static_cast<off_t>(length), flags);
        while (rc != 0 && errno == EINTR);
        if (rc == 0) return true;
        if (errno == ENOSYS || errno == EINVAL || errno == ESPIPE || errno == EOPNOTSUPP) {
            enabled_ = false; // not for this file: the final flush covers it
            pending_.clear();
            inFlight_ = 0;
            return true;
        }
        return fail(error, std::string("write error: ") + std::strerror(errno));
    }

    int fd_;
    bool enabled_ = true;
    std::deque<Range> pending_;
    std::uint64_t inFlight_ = 0;
};

// Copies length bytes between two files with copy_file_range; false (nothing relied on) when
// the kernel cannot do it for these files or the source ends early.
bool copyInKernel(int from, std::uint64_t fromOffset, int to, std::uint64_t toOffset, std::uint64_t length)
{
    auto in = static_cast<off_t>(fromOffset);
    auto out = static_cast<off_t>(toOffset);
    std::uint64_t left = length;
    while (left > 0) {
        const ssize_t moved = ::copy_file_range(from, &in, to, &out, static_cast<std::size_t>(left), 0);
        if (moved < 0 && errno == EINTR) continue;
        if (moved <= 0) return false;
        left -= static_cast<std::uint64_t>(moved);
    }
    return true;
}

// Takes the lowest free block out of words; 0 when none is left.
std::uint32_t allocateBlock(std::vector<std::uint32_t>& words, std::uint32_t blockCount,
                            std::size_t& hint)
{
    for (std::size_t w = hint; w < words.size(); ++w) {
        if (words[w] == 0) continue;
        for (std::uint32_t bit = 0; bit < 32; ++bit) {
            if ((words[w] & (1u << bit)) == 0) continue;
            const std::uint32_t block = static_cast<std::uint32_t>(w * 32 + bit + 1);
            if (block >= blockCount) break;
            words[w] &= ~(1u << bit);
            hint = w;
            return block;
        }
    }
    return 0;
}

void setFree(std::vector<std::uint32_t>& words, std::uint32_t block, bool isFree)
{
    const std::uint32_t bit = block - 1;
    if (isFree)
        words[bit / 32] |= 1u << (bit % 32);
    else
        words[bit / 32] &= ~(1u << (bit % 32));
}

} // namespace

std::uint32_t DiscEntry::usedBlocks() const
{
    return static_cast<std::uint32_t>(
        std::count_if(blocks.begin(), blocks.end(), [](std::uint16_t b) { return b != 0; }));
}

std::unique_ptr<Partition> Partition::open(std::unique_ptr<platform::RawDevice> device,
                                           std::string* error)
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
    auto geometry = geometryFromHead(readBe32(first + 4), first[8], first[9], device->size(), error);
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
    p->freeWords_.resize(table.size() / 4);
    for (std::size_t i = 0; i < p->freeWords_.size(); ++i) p->freeWords_[i] = readBe32(table.data() + i * 4);
    p->device_ = std::move(device);
    return p;
}

bool Partition::format(platform::RawDevice& device, std::string* error)
{
    auto g = geometryForFormat(device.size(), device.sectorSize(), error);
    if (!g) return false;
    // The old head goes first, so that an interrupted format never shows a half-written
    // partition under a valid magic.
    std::vector<unsigned char> sector(g->hdSectorSize, 0);
    if (!device.writeAt(0, sector.data(), sector.size()) || !device.flush())
        return fail(error, "could not write the WBFS head: " + device.lastError());
    // Disc infos and free table: all of block 0 after the head.
    {
        const std::uint64_t span = g->blockSize - g->hdSectorSize;
        std::vector<unsigned char> zeros(std::min<std::uint64_t>(span, kChunkBytes), 0);
        for (std::uint64_t at = 0; at < span; at += zeros.size()) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(zeros.size(), span - at));
            if (!device.writeAt(g->hdSectorSize + at, zeros.data(), n))
                return fail(error, "could not write the WBFS disc infos: " + device.lastError());
        }
    }
    std::vector<unsigned char> table(g->freeTableSize, 0);
    for (std::uint32_t block = 1; block < g->blockCount; ++block) {
        const std::uint32_t bit = block - 1;
        table[(bit / 32) * 4 + 3 - (bit % 32) / 8] |= static_cast<unsigned char>(1u << (bit % 8));
    }
    if (!device.writeAt(g->freeTableOffset(), table.data(), table.size()) || !device.flush())
        return fail(error, "could not write the WBFS free table: " + device.lastError());
    std::memcpy(sector.data(), "WBFS", 4);
    writeBe32(sector.data() + 4, g->hdSectorCount);
    sector[8] = static_cast<unsigned char>(g->hdSectorShift);
    sector[9] = static_cast<unsigned char>(g->blockShift);
    sector[10] = 1; // version
    if (!device.writeAt(0, sector.data(), sector.size()) || !device.flush())
        return fail(error, "could not write the WBFS head: " + device.lastError());
    return true;
}

bool Partition::isBlockFree(std::uint32_t block) const
{
    if (block == 0 || block >= geometry_.blockCount) return false;
    const std::uint32_t bit = block - 1;
    return (freeWords_[bit / 32] >> (bit % 32)) & 1u;
}

std::uint32_t Partition::freeBlockCount() const
{
    std::uint32_t count = 0;
    for (std::uint32_t b = 1; b < geometry_.blockCount; ++b)
        if (isBlockFree(b)) ++count;
    return count;
}

std::vector<std::uint32_t> Partition::usedSlots() const
{
    std::vector<std::uint32_t> slots;
    for (std::uint32_t s = 0; s < geometry_.slotCount; ++s)
        if (head_[kDiscTableOffset + s] != 0) slots.push_back(s);
    return slots;
}

bool Partition::readDiscInfo(std::uint32_t slot, DiscEntry& entry, std::string* error)
{
    std::vector<unsigned char> info(geometry_.discInfoSize);
    if (!device_->readAt(geometry_.discInfoOffset(slot), info.data(), info.size()))
        return fail(error, "could not read the disc info of slot " + std::to_string(slot) + ": " +
                               device_->lastError());
    entry.slot = slot;
    std::memcpy(entry.header.data(), info.data(), kDiscHeaderCopySize);
    entry.blocks.resize(geometry_.blocksPerDisc);
    for (std::uint32_t i = 0; i < geometry_.blocksPerDisc; ++i) {
        const std::uint16_t block = readBe16(info.data() + kDiscHeaderCopySize + i * 2);
        if (block >= geometry_.blockCount)
            return fail(error, "bad disc info in slot " + std::to_string(slot) + ": block " +
                                   std::to_string(block) + " lies past the end of the partition");
        entry.blocks[i] = block;
    }
    return true;
}

std::optional<DiscEntry> Partition::readDisc(std::uint32_t slot, std::string* error)
{
    DiscEntry entry;
    if (!readDiscInfo(slot, entry, error)) return std::nullopt;
    return entry;
}

std::optional<std::uint32_t> Partition::findDisc(const std::string& id, std::string* error)
{
    for (std::uint32_t slot : usedSlots()) {
        unsigned char header[8];
        if (!device_->readAt(geometry_.discInfoOffset(slot), header, sizeof header)) {
            fail(error, "could not read the disc info of slot " + std::to_string(slot));
            return std::nullopt;
        }
        if (std::memcmp(header, id.data(), std::min<std::size_t>(6, id.size())) == 0 && id.size() == 6)
            return slot;
    }
    return std::nullopt;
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

namespace {

constexpr std::size_t kProbeBytes = 4096;

// Whether a disc block holds data. The block's first bytes usually tell (a block of game data
// rarely starts with 4 KiB of zeros); only when they are all zeros is the whole block read.
bool blockHoldsData(DiscReader& disc, std::uint64_t offset, std::uint64_t blockSize,
                    unsigned char* scratch, bool* holds)
{
    const std::size_t probe = static_cast<std::size_t>(std::min<std::uint64_t>(kProbeBytes, blockSize));
    if (!disc.read(offset, scratch, probe)) return false;
    if (!isAllZero(scratch, probe)) {
        *holds = true;
        return true;
    }
    // Only the rest of the block: no byte is read twice.
    const std::size_t rest = static_cast<std::size_t>(blockSize) - probe;
    if (!disc.read(offset + probe, scratch, rest)) return false;
    *holds = !isAllZero(scratch, rest);
    return true;
}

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
            return fail(error, "read error: " + disc.lastError());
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
                    return fail(error, "read error: " + disc.lastError());
                if (holds && !visit(index, nullptr)) return false;
            }
        }
        if (!visit.runDone()) return false;
        i += n;
        if (progress) progress(i * blockSize, total);
    }
    return true;
}

} // namespace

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

bool Partition::writeFreeTable(const std::vector<std::uint32_t>& words, std::string* error)
{
    std::vector<unsigned char> table(geometry_.freeTableSize, 0);
    for (std::size_t i = 0; i < words.size(); ++i) writeBe32(table.data() + i * 4, words[i]);
    if (!device_->writeAt(geometry_.freeTableOffset(), table.data(), table.size()))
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
                        std::uint32_t* slotOut, std::string* error)
{
    unsigned char header[kDiscHeaderCopySize];
    if (!disc.read(0, header, sizeof header)) return fail(error, "read error: " + disc.lastError());
    if (!hasWiiMagic(header)) return fail(error, "not a Wii disc (no Wii disc magic)");
    const std::string id = discId(header);
    auto existing = findDisc(id, error);
    if (existing) return fail(error, "disc " + id + " is already on this partition");
    std::optional<std::uint32_t> slot;
    for (std::uint32_t s = 0; s < geometry_.slotCount && !slot; ++s)
        if (head_[kDiscTableOffset + s] == 0) slot = s;
    if (!slot) return fail(error, "no space left on device: the disc table is full");
    const BlockCandidates candidates = candidateBlocks(disc, plan);

    // A plain image file is copied inside the kernel, so its blocks are only probed for data;
    // other containers are read into the buffer and written from there.
    std::uint64_t unusedOffset = 0;
    const bool inKernel = disc.plainFileAt(0, &unusedOffset) >= 0;
    AlignedBuffer buffer(std::max<std::uint64_t>(inKernel ? kChunkBytes : kBufferBytes, geometry_.blockSize));
    if (!buffer) return fail(error, "out of memory");
    // Blocks are taken from a copy of the free table; it replaces the real one only once the
    // disc info is on the medium.
    std::vector<std::uint32_t> words = freeWords_;
    std::vector<std::uint16_t> table(geometry_.blocksPerDisc, 0);
    struct Copier {
        Partition& partition;
        DiscReader& disc;
        std::vector<std::uint32_t>& words;
        std::vector<std::uint16_t>& table;
        AlignedBuffer& buffer;
        Writeback writeback;
        bool inKernel;
        std::string* error;
        std::size_t hint = 0;
        // The pending run of data to write: consecutive disc blocks into consecutive
        // partition blocks.
        std::uint32_t runFirst = 0;
        std::uint32_t runLength = 0;
        const unsigned char* runData = nullptr;
        std::uint32_t runDiscBlock = 0;

        bool operator()(std::uint32_t index, const unsigned char* data)
        {
            const Geometry& g = partition.geometry_;
            if (index >= g.blocksPerDisc) return fail(error, "the disc is larger than a Wii disc");
            const std::uint32_t block = allocateBlock(words, g.blockCount, hint);
            if (block == 0) return fail(error, "no space left on device");
            table[index] = static_cast<std::uint16_t>(block);
            if (runLength > 0 && block == runFirst + runLength && index == runDiscBlock + runLength &&
                (data == nullptr || data == runData + runLength * g.blockSize)) {
                ++runLength;
                return true;
            }
            if (!runDone()) return false;
            runFirst = block;
            runLength = 1;
            runData = data;
            runDiscBlock = index;
            return true;
        }
        bool runDone()
        {
            if (runLength == 0) return true;
            platform::RawDevice& device = *partition.device_;
            const std::uint64_t blockSize = partition.geometry_.blockSize;
            const std::uint64_t offset = std::uint64_t{runFirst} * blockSize;
            const std::uint64_t length = std::uint64_t{runLength} * blockSize;
            const std::uint64_t discOffset = std::uint64_t{runDiscBlock} * blockSize;
            runLength = 0;
            std::uint64_t fileOffset = 0;
            const int source = inKernel ? disc.plainFileAt(discOffset, &fileOffset) : -1;
            if (source >= 0 && copyInKernel(source, fileOffset, device.fd(), offset, length))
                return writeback.written(offset, length, error);
            if (runData == nullptr) {
                // The kernel cannot copy between these files: from here on the data goes
                // through the buffer. A run never exceeds the buffer (runs end with each read).
                inKernel = false;
                if (!disc.read(discOffset, buffer.data(), static_cast<std::size_t>(length)))
                    return fail(error, "read error: " + disc.lastError());
                runData = buffer.data();
            }
            if (!device.writeAt(offset, runData, static_cast<std::size_t>(length)))
                return fail(error, "write error: " + device.lastError());
            return writeback.written(offset, length, error);
        }
    } copier{*this, disc, words, table, buffer, Writeback(device_->fd()), inKernel, error};
    if (!forEachStoredBlock(disc, candidates, geometry_.blockSize, buffer, !inKernel, progress, error, copier))
        return false;
    if (!device_->flush()) return fail(error, "write error: " + device_->lastError());

    std::vector<unsigned char> info(geometry_.discInfoSize, 0);
    unsigned char* infoBytes = info.data();
    if (infoBytes == nullptr) return fail(error, "out of memory");
    std::memcpy(infoBytes, header, sizeof header);
    for (std::size_t i = 0; i < table.size(); ++i) writeBe16(infoBytes + kDiscHeaderCopySize + i * 2, table[i]);
    if (!device_->writeAt(geometry_.discInfoOffset(*slot), info.data(), info.size()))
        return fail(error, "could not write the disc info: " + device_->lastError());
    if (!writeFreeTable(words, error)) return false;
    if (!device_->flush()) return fail(error, "write error: " + device_->lastError());
    head_[kDiscTableOffset + *slot] = 1;
    if (!writeHead(error)) {
        head_[kDiscTableOffset + *slot] = 0;
        return false;
    }
    freeWords_ = std::move(words);
    if (slotOut) *slotOut = *slot;
    return true;
}

bool Partition::removeDisc(const std::string& id, std::string* error)
{
    auto slot = findDisc(id, error);
    if (!slot) return fail(error, "disc " + id + " is not on this partition");
    std::string why;
    auto entry = readDisc(*slot, &why);
    head_[kDiscTableOffset + *slot] = 0;
    if (!writeHead(error)) {
        head_[kDiscTableOffset + *slot] = 1;
        return false;
    }
    if (!entry) return fail(error, "disc " + id + " removed, but its blocks stay allocated: " + why);
    // Blocks that another disc also points at must stay allocated.
    std::set<std::uint32_t> shared;
    for (std::uint32_t other : usedSlots()) {
        auto otherEntry = readDisc(other, nullptr);
        if (!otherEntry) continue;
        for (std::uint16_t b : otherEntry->blocks)
            if (b != 0) shared.insert(b);
    }
    std::vector<std::uint32_t> words = freeWords_;
    for (std::uint16_t b : entry->blocks)
        if (b != 0 && !shared.count(b)) setFree(words, b, true);
    if (!writeFreeTable(words, error) || !device_->flush()) return fail(error, "could not write the free table");
    freeWords_ = std::move(words);
    return true;
}

namespace {

// The plain disc stored in one slot of a partition.
class SlotReader final : public DiscReader {
public:
    SlotReader(platform::RawDevice& device, const Geometry& geometry, DiscEntry entry)
        : device_(device), geometry_(geometry), entry_(std::move(entry))
    {
        std::uint64_t last = 0;
        for (std::size_t i = 0; i < entry_.blocks.size(); ++i)
            if (entry_.blocks[i] != 0) last = i + 1;
        size_ = last * geometry_.blockSize;
        if (hasPartitions(*this)) {
            if (size_ < kSingleLayerDiscSize)
                size_ = kSingleLayerDiscSize;
            else if (size_ < kDualLayerDiscSize)
                size_ = kDualLayerDiscSize;
        }
    }
    std::uint64_t size() const override { return size_; }
    bool read(std::uint64_t offset, void* data, std::size_t length) override
    {
        auto* bytes = static_cast<unsigned char*>(data);
        while (length > 0) {
            const std::uint64_t index = offset / geometry_.blockSize;
            const std::uint64_t within = offset % geometry_.blockSize;
            const std::size_t piece = static_cast<std::size_t>(
                std::min<std::uint64_t>(length, geometry_.blockSize - within));
            if (index < entry_.blocks.size() && entry_.blocks[index] != 0) {
                const std::uint64_t at = std::uint64_t{entry_.blocks[index]} * geometry_.blockSize + within;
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
    bool mayHoldData(std::uint64_t offset, std::uint64_t length) override
    {
        if (length == 0) return false;
        const std::uint64_t first = offset / geometry_.blockSize;
        const std::uint64_t last = (offset + length - 1) / geometry_.blockSize;
        for (std::uint64_t b = first; b <= last && b < entry_.blocks.size(); ++b)
            if (entry_.blocks[b] != 0) return true;
        return false;
    }
    const char* formatName() const override { return "WBFS"; }

private:
    platform::RawDevice& device_;
    Geometry geometry_;
    DiscEntry entry_;
    std::uint64_t size_ = 0;
};

} // namespace

std::unique_ptr<DiscReader> Partition::openDisc(const DiscEntry& entry)
{
    return std::make_unique<SlotReader>(*device_, geometry_, entry);
}

CheckReport Partition::check()
{
    CheckReport report;
    const Geometry& g = geometry_;
    std::vector<std::string> owner(g.blockCount);
    std::map<std::string, std::uint32_t> ids;
    for (std::uint32_t slot : usedSlots()) {
        std::string why;
        auto entry = readDisc(slot, &why);
        if (!entry) {
            report.errors.push_back(why);
            continue;
        }
        const std::string id = entry->id();
        const std::string name = id + " (slot " + std::to_string(slot) + ")";
        if (head_[kDiscTableOffset + slot] != 1)
            report.notes.push_back("slot " + std::to_string(slot) + " is marked " +
                                   std::to_string(head_[kDiscTableOffset + slot]) + " instead of 1");
        if (ids.count(id))
            report.errors.push_back("disc " + id + " is stored twice (slots " +
                                    std::to_string(ids[id]) + " and " + std::to_string(slot) + ")");
        ids[id] = slot;
        for (std::uint16_t b : entry->blocks) {
            if (b == 0) continue;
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
    for (std::size_t bit = g.blockCount - 1; bit < freeWords_.size() * 32; ++bit)
        if ((freeWords_[bit / 32] >> (bit % 32)) & 1u) {
            report.notes.push_back("the free table marks blocks past the end as free (old WBFS writer)");
            break;
        }
    return report;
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
