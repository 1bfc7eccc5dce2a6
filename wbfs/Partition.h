#pragma once
#include "platform/RawDevice.h"
#include "wbfs/DiscReader.h"
#include "wbfs/Geometry.h"
#include "wbfs/StoragePlan.h"
#include "wbfs/WiiDisc.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace wbfs {

// One used disc slot: the disc info's header copy and block table.
struct DiscEntry {
    std::uint32_t slot = 0;
    std::array<unsigned char, kDiscHeaderCopySize> header{};
    std::vector<std::uint16_t> blocks; // per disc block: partition block, 0 = not stored
    std::string id() const { return discId(header.data()); }
    std::string titleBytes() const { return discTitleBytes(header.data()); }
    std::uint32_t usedBlocks() const;
};

// Findings of a consistency check. errors are inconsistencies; notes are faults of old WBFS
// writers that are tolerated (free-table bits beyond the last block, the last block never
// marked free).
struct CheckReport {
    std::vector<std::string> errors;
    std::vector<std::string> notes;
};

// Disc blocks (in units of a partition's blocks) that a plan keeps and that may hold data, in
// increasing order. sure[i]: blocks[i] is stored as it stands; otherwise it is left out when it
// turns out to be all zeros (block 0, the disc header, is always stored).
struct BlockCandidates {
    std::vector<std::uint32_t> blocks;
    std::vector<bool> sure;
};

// Called with bytes done and bytes in total while a disc is copied.
using ProgressFn = std::function<void(std::uint64_t done, std::uint64_t total)>;

// A WBFS partition on a device or image file. Writes are ordered so that an interruption at
// any point leaves no disc pointing at a free or shared block: an add writes the data, then
// the disc info, then the free table, then the slot byte; a remove clears the slot byte
// before it frees the blocks. Each step is flushed before the next.
class Partition {
public:
    // Reads and checks the head and free table; nullptr with *error ("bad magic", "bad head: ...")
    // when the device holds no usable WBFS partition.
    static std::unique_ptr<Partition> open(std::unique_ptr<platform::RawDevice> device,
                                           std::string* error);
    // Writes an empty WBFS partition over the whole device, with the layout
    // geometryForFormat gives for its size and sector size.
    static bool format(platform::RawDevice& device, std::string* error);

    const Geometry& geometry() const { return geometry_; }
    platform::RawDevice& device() { return *device_; }
    std::uint32_t freeBlockCount() const;
    bool isBlockFree(std::uint32_t block) const;

    // Used slots in slot order.
    std::vector<std::uint32_t> usedSlots() const;
    // Reads a slot's disc info; fails when it cannot be read or points past the partition.
    std::optional<DiscEntry> readDisc(std::uint32_t slot, std::string* error);
    // The used slot holding the game ID; nothing when no slot does.
    std::optional<std::uint32_t> findDisc(const std::string& id, std::string* error);

    // The blocks of the disc that the plan (see planStorage) keeps.
    BlockCandidates candidateBlocks(DiscReader& disc, const StoragePlan& plan);
    // How many blocks adding the disc with the plan would take.
    std::optional<std::uint32_t> estimateBlocks(DiscReader& disc, const StoragePlan& plan,
                                                const ProgressFn& progress, std::string* error);
    // Adds the disc into the first free slot, keeping what the plan keeps; *slotOut gets the
    // slot. Fails with "no space left on device" when the blocks run out, leaving the
    // partition as it was.
    bool addDisc(DiscReader& disc, const StoragePlan& plan, const ProgressFn& progress,
                 std::uint32_t* slotOut, std::string* error);
    // Removes the disc with the game ID; blocks another disc also uses stay allocated.
    bool removeDisc(const std::string& id, std::string* error);
    // A reader of the plain disc stored in a slot. Its size reaches the end of the last stored
    // block, and at least the single-layer size for a disc with partitions.
    std::unique_ptr<DiscReader> openDisc(const DiscEntry& entry);

    CheckReport check();

private:
    Partition() = default;
    bool writeFreeTable(const std::vector<std::uint32_t>& words, std::string* error);
    bool writeHead(std::string* error);
    bool readDiscInfo(std::uint32_t slot, DiscEntry& entry, std::string* error);

    std::unique_ptr<platform::RawDevice> device_;
    Geometry geometry_;
    std::vector<unsigned char> head_;     // hd sector 0
    std::vector<std::uint32_t> freeWords_; // free table, host order; bit set = free
};

// Copies a plain disc into a writer, leaving out ranges the reader knows to be empty, with
// buffers of chunkSize bytes.
bool copyDisc(DiscReader& from, class DiscWriter& to, const ProgressFn& progress, std::string* error);

} // namespace wbfs
