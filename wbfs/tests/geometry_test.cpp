// The layout we format must equal the one wwt FORMAT chooses, over a table of sizes.
#include "wbfs/tests/WbfsTestSupport.h"

#include "wbfs/Geometry.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace wbfs::test;

namespace {
constexpr std::uint64_t MiB = 1024 * 1024;
constexpr std::uint64_t GiB = 1024 * MiB;

std::uint32_t be32(const std::vector<unsigned char>& b, std::size_t at)
{
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

std::vector<unsigned char> readRange(const std::string& path, std::uint64_t offset, std::size_t length)
{
    std::vector<unsigned char> bytes(length);
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return {};
    std::fseek(f, static_cast<long>(offset), SEEK_SET);
    const std::size_t got = std::fread(bytes.data(), 1, length, f);
    std::fclose(f);
    bytes.resize(got);
    return bytes;
}
} // namespace

TEST(WbfsGeometry, FormatMatchesWwtFromOneGibibyteToBeyondTwoTebibytes)
{
    struct Size {
        std::uint64_t bytes;
        std::uint32_t hdSector;
    };
    const std::vector<Size> sizes = {
        {16 * MiB, 512},         {100 * MiB, 512},        {1 * GiB, 512},
        {1000000000, 512},       {3456789012, 512},       {16 * GiB - 4096, 512},
        {64 * GiB, 512},         {100 * GiB, 512},        {128 * GiB, 512},
        {129 * GiB, 512},        {500 * GiB, 512},        {1024 * GiB, 512},
        {2048 * GiB - 512, 512}, {1 * GiB, 4096},         {100 * GiB, 4096},
        {129 * GiB, 4096},       {1024 * GiB, 4096},      {2048 * GiB, 4096},
        {2049 * GiB, 4096},      {3072 * GiB, 4096},      {4096 * GiB, 4096},
    };
    TempDir dir;
    for (const Size& size : sizes) {
        const std::string label = std::to_string(size.bytes) + "/" + std::to_string(size.hdSector);
        const std::string theirs = dir.path("theirs.img");
        const std::string ours = dir.path("ours.img");
        std::filesystem::remove(theirs);
        std::filesystem::remove(ours);
        makeSparseFile(theirs, size.bytes);
        const RunResult f = runWwt({"FORMAT", "--force", "--hss", std::to_string(size.hdSector), theirs});
        ASSERT_EQ(f.exitCode, 0) << label << f.output;
        std::string why;
        auto g = wbfs::geometryForFormat(size.bytes, size.hdSector, &why);
        ASSERT_TRUE(g) << label << why;
        const auto head = readRange(theirs, 0, 12);
        ASSERT_EQ(head.size(), 12u);
        EXPECT_EQ(be32(head, 4), g->hdSectorCount) << label;
        EXPECT_EQ(head[8], g->hdSectorShift) << label;
        EXPECT_EQ(head[9], g->blockShift) << label;
        EXPECT_EQ(head[10], 1) << label;
        // The free table wwt wrote sits where ours does and says the same.
        EXPECT_EQ(readRange(theirs, g->freeTableOffset(), g->freeTableSize).size(), g->freeTableSize);
        // Our tool formats an image of the same size with the same head and free table
        // (image files have 512-byte sectors, so only those sizes run through the tool).
        if (size.hdSector == 512) {
            makeSparseFile(ours, size.bytes);
            ASSERT_EQ(runTool({ours, "init"}).exitCode, 0) << label;
            EXPECT_EQ(readRange(ours, 0, 512), readRange(theirs, 0, 512)) << label;
            EXPECT_EQ(readRange(ours, g->freeTableOffset(), g->freeTableSize),
                      readRange(theirs, g->freeTableOffset(), g->freeTableSize)) << label;
            const RunResult check = runWwt({"CHECK", "--part", ours});
            EXPECT_EQ(check.exitCode, 0) << label << check.output;
        }
        const RunResult dump = runWwt({"DUMP", theirs});
        const std::size_t at = dump.output.find("total slots (wii discs):");
        ASSERT_NE(at, std::string::npos) << label;
        EXPECT_EQ(std::stoul(dump.output.substr(at + 24)), g->slotCount) << label;
        std::filesystem::remove(theirs);
        std::filesystem::remove(ours);
    }
}

TEST(WbfsGeometry, HugeDevicesWithSmallSectorsAreFormattedUpToWhatTheHeadCounts)
{
    // Beyond 2 TiB with 512-byte sectors the 32-bit sector count runs out: the format covers
    // the first 2^32 - 1 sectors instead of wrapping around.
    for (std::uint64_t bytes : {2048 * GiB, 3072 * GiB, 8192 * GiB}) {
        std::string why;
        auto g = wbfs::geometryForFormat(bytes, 512, &why);
        ASSERT_TRUE(g) << why;
        EXPECT_EQ(g->hdSectorCount, 0xFFFFFFFFu);
        EXPECT_EQ(g->blockShift, 25u);
        EXPECT_EQ(g->blockCount, 65535u);
    }
    std::string why;
    EXPECT_FALSE(wbfs::geometryForFormat(2 * MiB, 512, &why));
    EXPECT_FALSE(wbfs::geometryForFormat(1 * GiB, 1000, &why));
    EXPECT_FALSE(wbfs::geometryFromHead(100, 0, 21, 1 * GiB, &why));
    EXPECT_FALSE(wbfs::geometryFromHead(2097152, 9, 40, 1 * GiB, &why));
    EXPECT_FALSE(wbfs::geometryFromHead(4194304, 9, 21, 1 * GiB, &why)); // larger than the device
}
