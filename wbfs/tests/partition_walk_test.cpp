// The walk over a partition's file system on damaged FSTs built in memory: what it must
// refuse and how long it may take.
#include "wbfs/ByteOrder.h"
#include "wbfs/PartitionData.h"
#include "wbfs/WiiPartitionWalk.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace wbfs;

// A disc held in memory.
class MemoryDisc : public DiscReader {
public:
    explicit MemoryDisc(std::uint64_t size) : bytes_(size) {}
    std::uint64_t size() const override { return bytes_.size(); }
    bool read(std::uint64_t offset, void* data, std::size_t length) override
    {
        if (offset > bytes_.size() || length > bytes_.size() - offset) return false;
        std::memcpy(data, bytes_.data() + offset, length);
        return true;
    }
    const char* formatName() const override { return "memory"; }
    // Writes bytes at an offset of the plain partition data that starts at disc offset 0.
    void writeData(std::uint64_t offset, const std::vector<unsigned char>& data)
    {
        for (std::size_t i = 0; i < data.size(); ++i) {
            const std::uint64_t at = offset + i;
            bytes_[at / kClusterDataBytes * kClusterSize + kClusterHashBytes + at % kClusterDataBytes] = data[i];
        }
    }

private:
    std::vector<unsigned char> bytes_;
};

std::vector<unsigned char> be32(std::uint32_t value)
{
    std::vector<unsigned char> out(4);
    writeBe32(out.data(), value);
    return out;
}

// A partition whose boot block names an FST of fst.size() bytes right after the main
// executable's header; the apploader and main executable are empty.
struct Partition {
    static constexpr std::uint64_t kDol = 0x2480;
    static constexpr std::uint64_t kFst = 0x2580;
    MemoryDisc disc;
    std::uint64_t dataSize;

    explicit Partition(const std::vector<unsigned char>& fst)
        : disc((kFst + fst.size()) / kClusterDataBytes * kClusterSize + 2 * kClusterSize),
          dataSize(disc.size())
    {
        disc.writeData(0x420, be32(kDol >> 2));
        disc.writeData(0x424, be32(kFst >> 2));
        disc.writeData(0x428, be32(static_cast<std::uint32_t>(fst.size() >> 2)));
        disc.writeData(kFst, fst);
    }
    std::optional<std::vector<DiscRange>> walk(std::string* problem)
    {
        PartitionData data(disc, 0, dataSize, std::nullopt);
        return usedDataRanges(data, problem);
    }
};

// An FST of size bytes: the root, then count - 1 empty files whose names all start at the
// same place of a name table that has a single zero, in its last byte.
std::vector<unsigned char> fstSharingOneName(std::size_t size, std::uint32_t count)
{
    std::vector<unsigned char> fst(size, 'x');
    std::memset(fst.data(), 0, count * 12u);
    fst[0] = 1;
    writeBe32(fst.data() + 8, count);
    fst.back() = 0;
    return fst;
}

} // namespace

// A damaged FST of 16 MiB whose 700,000 entries all name the same unended text: checking each
// name by searching for its end from its start made the walk read the 8 MiB name table once
// per entry (hours); the walk now takes one pass.
TEST(PartitionWalk, ManyNamesOverOneLongTableAreCheckedInOnePass)
{
    constexpr std::size_t kFstBytes = 16u << 20;
    constexpr std::uint32_t kEntries = kFstBytes / 24;
    Partition p(fstSharingOneName(kFstBytes, kEntries));
    std::string problem;
    auto ranges = p.walk(&problem);
    ASSERT_TRUE(ranges) << problem;
    ASSERT_FALSE(ranges->empty());
    EXPECT_EQ(ranges->front().begin, 0u);
    EXPECT_EQ(ranges->back().end, Partition::kFst + kFstBytes);
}

// Names that start past the last zero of the table still have no end.
TEST(PartitionWalk, NameAfterTheLastZeroHasNoEnd)
{
    std::vector<unsigned char> fst = fstSharingOneName(0x100, 3);
    const std::size_t names = 3 * 12;
    fst[names + 4] = 0;                                 // "xxxx" ends here
    fst.back() = 'x';                                   // and nothing after it ends
    fst[12 + 3] = 0;                                    // entry 1: the name at 0 ends
    fst[24 + 3] = static_cast<unsigned char>(5);        // entry 2: starts after the only zero
    Partition p(fst);
    std::string problem;
    EXPECT_FALSE(p.walk(&problem));
    EXPECT_NE(problem.find("name"), std::string::npos) << problem;
}
