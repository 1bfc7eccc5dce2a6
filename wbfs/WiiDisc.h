#pragma once
#include "wbfs/DiscReader.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace wbfs {

// The part of a Wii disc header that WBFS copies into each disc info.
inline constexpr std::size_t kDiscHeaderBytes = 0x100;
inline constexpr std::size_t kTitleOffset = 0x20;
inline constexpr std::size_t kTitleLength = 0x40;

// True when the header holds the Wii disc magic 5D 1C 9E A3 at 0x18.
bool hasWiiMagic(const unsigned char* header);
// The 6-character game ID at 0 (bytes as they stand).
std::string discId(const unsigned char* header);
// The title at 0x20: its bytes up to the first zero, at most 64.
std::string discTitleBytes(const unsigned char* header);

// Which partitions of a disc are stored.
enum class PartitionSelection {
    GamePartitions, // the system area and the data (game) partitions
    All,            // every partition
};

// A byte range [begin, end) of the plain disc.
struct DiscRange {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
};

// Whether the disc has at least one partition in its partition tables.
bool hasPartitions(DiscReader& disc);

// The system area: disc header, partition tables and region settings.
inline constexpr std::uint64_t kSystemAreaEnd = 0x50000;

// One entry of the partition tables: where the partition's header lies and its type
// (0 data, 1 update, 2 channel, others as found).
struct PartitionEntry {
    std::uint64_t offset = 0;
    std::uint32_t type = 0;
};

// The entries of all four partition tables at 0x40000, in table order; nothing with *error
// when a table is damaged (absurd counts, entries outside the disc) or cannot be read.
std::optional<std::vector<PartitionEntry>> readPartitionTable(DiscReader& disc, std::string* error);

// The bytes of a partition header that give its layout.
inline constexpr std::size_t kPartitionHeaderBytes = 0x2C0;

// The range from a partition's header to the end of its data, as its header gives it; nothing
// with *error when the header's offsets lie outside any disc.
std::optional<DiscRange> partitionExtent(const PartitionEntry& entry, const unsigned char* header, std::string* error);

} // namespace wbfs
