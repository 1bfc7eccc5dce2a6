#include "wbfs/WiiDisc.h"

#include "wbfs/ByteOrder.h"

#include <algorithm>
#include <cstring>

namespace wbfs {
namespace {

constexpr std::uint64_t kPartitionInfoOffset = 0x40000;
constexpr std::uint32_t kMaxPartitionsPerTable = 64;
constexpr std::uint64_t kMaxDiscSize = 0x400000000ull; // 16 GiB: far above any Wii disc

} // namespace

std::optional<std::vector<PartitionEntry>> readPartitionTable(DiscReader& disc, std::string* error)
{
    unsigned char info[32];
    if (!disc.read(kPartitionInfoOffset, info, sizeof info)) {
        if (error) *error = "read error: " + disc.lastError();
        return std::nullopt;
    }
    std::vector<PartitionEntry> entries;
    for (int t = 0; t < 4; ++t) {
        const std::uint32_t count = readBe32(info + t * 8);
        const std::uint64_t tableOffset = std::uint64_t{readBe32(info + t * 8 + 4)} << 2;
        if (count == 0) continue;
        if (count > kMaxPartitionsPerTable || tableOffset < kPartitionInfoOffset ||
            tableOffset >= kMaxDiscSize) {
            if (error) *error = "bad partition table " + std::to_string(t);
            return std::nullopt;
        }
        std::vector<unsigned char> table(count * 8);
        if (!disc.read(tableOffset, table.data(), table.size())) {
            if (error) *error = "read error: " + disc.lastError();
            return std::nullopt;
        }
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint64_t offset = std::uint64_t{readBe32(table.data() + i * 8)} << 2;
            if (offset < kSystemAreaEnd || offset >= kMaxDiscSize) {
                if (error) *error = "bad partition table " + std::to_string(t) + ": entry " +
                                    std::to_string(i) + " points outside the disc";
                return std::nullopt;
            }
            entries.push_back({offset, readBe32(table.data() + i * 8 + 4)});
        }
    }
    return entries;
}

std::optional<DiscRange> partitionExtent(const PartitionEntry& entry, const unsigned char* header, std::string* error)
{
    const std::uint64_t dataOffset = std::uint64_t{readBe32(header + 0x2B8)} << 2;
    const std::uint64_t dataSize = std::uint64_t{readBe32(header + 0x2BC)} << 2;
    std::uint64_t end = entry.offset + dataOffset + dataSize;
    if (dataOffset >= kMaxDiscSize || end > kMaxDiscSize) {
        if (error) *error = "bad partition header at " + std::to_string(entry.offset);
        return std::nullopt;
    }
    // A partition header without sizes still keeps its header area.
    if (end < entry.offset + kPartitionHeaderBytes) end = entry.offset + kPartitionHeaderBytes;
    return DiscRange{entry.offset, end};
}

bool hasWiiMagic(const unsigned char* header)
{
    static const unsigned char magic[4] = {0x5D, 0x1C, 0x9E, 0xA3};
    return std::memcmp(header + 0x18, magic, 4) == 0;
}

std::string discId(const unsigned char* header)
{
    return std::string(reinterpret_cast<const char*>(header), 6);
}

std::string discTitleBytes(const unsigned char* header)
{
    const char* title = reinterpret_cast<const char*>(header + kTitleOffset);
    std::size_t n = 0;
    while (n < kTitleLength && title[n] != 0) ++n;
    return std::string(title, n);
}

bool hasPartitions(DiscReader& disc)
{
    auto entries = readPartitionTable(disc, nullptr);
    return entries && !entries->empty();
}

} // namespace wbfs
