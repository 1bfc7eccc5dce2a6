// A RawDevice over a file kept in pieces: offsets map across piece boundaries both ways.
#include "platform/RawDevice.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <numeric>

namespace fs = std::filesystem;
using platform::RawDevice;

namespace {

// The root member is built from folder, so folder must stay declared before it. pieces only makes
// up the names g.wbf0, g.wbf1 and so on; it creates no files.
struct Folder {
    testsupport::TempFolder folder;
    fs::path root = folder.path();
    std::vector<std::string> pieces(std::size_t count) const
    {
        std::vector<std::string> names;
        for (std::size_t i = 0; i < count; ++i) names.push_back((root / ("g.wbf" + std::to_string(i))).string());
        return names;
    }
};

} // namespace

TEST(RawDevicePieces, WritesAndReadsAcrossPieceBoundaries)
{
    Folder folder;
    const auto names = folder.pieces(4);
    std::vector<unsigned char> data(2500);
    // The values wrap after 255. Since 1000 is not a multiple of 256, the same offset in
    // neighbouring pieces holds different bytes, and a mixed-up piece shows.
    std::iota(data.begin(), data.end(), 0);
    {
        std::string why;
        // Pieces are 1000 bytes long and the declared size is 4000, which size() reports before a
        // single piece exists. The device is destroyed at the end of this block, before the files
        // are measured and opened again.
        auto device = RawDevice::openPieces(names, 1000, 4000, RawDevice::Access::ReadWrite, &why);
        ASSERT_TRUE(device) << why;
        EXPECT_EQ(device->size(), 4000u);
        EXPECT_EQ(device->fd(), -1) << "no single descriptor holds the data";
        // 2500 bytes from 300 end at 2800: pieces 0 to 2, piece 3 is never created.
        ASSERT_TRUE(device->writeAt(300, data.data(), data.size())) << device->lastError();
        ASSERT_TRUE(device->flush());
    }
    // Writing starts at 300 and fills this piece up to 1000, so it has its full length although
    // its first 300 bytes were never written.
    EXPECT_EQ(fs::file_size(names[0]), 1000u);
    EXPECT_EQ(fs::file_size(names[1]), 1000u);
    EXPECT_EQ(fs::file_size(names[2]), 800u);
    EXPECT_FALSE(fs::exists(names[3]));

    std::string why;
    auto reader = RawDevice::openPieces(names, 1000, 0, RawDevice::Access::ReadOnly, &why);
    ASSERT_TRUE(reader) << why;
    EXPECT_EQ(reader->size(), 2800u) << "without a declared size, the pieces' total";
    std::vector<unsigned char> back(data.size());
    ASSERT_TRUE(reader->readAt(300, back.data(), back.size())) << reader->lastError();
    EXPECT_EQ(back, data);
    // Reading on past the data stops at the end of the last piece.
    std::vector<unsigned char> tail(500);
    // Only 2800 - 2500 = 300 bytes are left. readSome returns that short count, while readAt fails
    // unless it gets all 500.
    EXPECT_EQ(reader->readSome(2500, tail.data(), tail.size()), 300);
    EXPECT_FALSE(reader->readAt(2500, tail.data(), tail.size()));
    EXPECT_FALSE(reader->writeAt(0, data.data(), 1)) << "a read-only device writes nothing";
}

TEST(RawDevicePieces, RefusesAMissingFirstPieceAndWritesPastTheLastPiece)
{
    Folder folder;
    const auto names = folder.pieces(2);
    std::string why;
    EXPECT_FALSE(RawDevice::openPieces(names, 1000, 0, RawDevice::Access::ReadOnly, &why));
    EXPECT_NE(why.find("No such file"), std::string::npos) << why;
    // The same names now open, because a device for writing does not need its first piece to
    // exist.
    auto device = RawDevice::openPieces(names, 1000, 2000, RawDevice::Access::ReadWrite, &why);
    ASSERT_TRUE(device) << why;
    const unsigned char byte = 1;
    // Two pieces of 1000 bytes cover offsets 0 to 1999, so this is the last byte that has a place.
    EXPECT_TRUE(device->writeAt(1999, &byte, 1));
    EXPECT_FALSE(device->writeAt(2000, &byte, 1)) << "no third piece to write into";
}
