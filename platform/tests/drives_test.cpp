// The drive list over a fake /sys and /dev, with image files attached in Drives.txt.
#include "platform/Drives.h"
#include "platform/RawDevice.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Builds an empty app, sys and dev tree that sources() hands to the drive listing in place of the
// real system folders, so the results depend only on what a test puts there. Member order matters:
// root is initialised from the path of folder.
struct FakeSystem {
    testsupport::TempFolder folder;
    fs::path root = folder.path();
    FakeSystem()
    {
        fs::create_directories(root / "app");
        fs::create_directories(root / "sys/block");
        fs::create_directories(root / "dev/disk/by-label");
    }
    // Parts are full kernel names such as sda1, not numbers. Every partition file holds 1, so the
    // partitions of a disk can be told apart only by their folder names.
    void disk(const std::string& name, const std::string& removable, std::vector<std::string> parts = {})
    {
        fs::create_directories(root / "sys/block" / name);
        std::ofstream(root / "sys/block" / name / "removable") << removable << "\n";
        for (const auto& p : parts) {
            fs::create_directories(root / "sys/block" / name / p);
            std::ofstream(root / "sys/block" / name / p / "partition") << "1\n";
        }
    }
    platform::DriveSources sources() const
    {
        platform::DriveSources s;
        s.appFolder = (root / "app").string();
        s.sysRoot = (root / "sys").string();
        s.devRoot = (root / "dev").string();
        return s;
    }
};

} // namespace

TEST(Drives, LettersTypesAndLabels)
{
    FakeSystem sys;
    sys.disk("sda", "0", {"sda1", "sda2", "sda10"});
    sys.disk("sdb", "1", {"sdb1"});
    sys.disk("sr0", "1");
    sys.disk("zram0", "0");
    sys.disk("loop0", "0"); // nothing attached: not a drive
    sys.disk("loop1", "0");
    fs::create_directories(sys.root / "sys/block/loop1/loop");
    std::ofstream(sys.root / "sys/block/loop1/loop/backing_file") << "/x.img\n";
    // The link name holds the four characters \x20, udev's spelling of a space, and the list must
    // show it as a space. The relative target leads to dev/sdb1, which is never created, so the
    // label has to be found through a dangling link.
    fs::create_symlink("../../sdb1", sys.root / "dev/disk/by-label/WII\\x20GAMES");
    std::ofstream(sys.root / "image.wbfs") << "x";
    // The lines end in CRLF and the first letter is upper case, yet D must attach as d. The
    // garbage line, the missing image and the second d must add nothing.
    std::ofstream(sys.root / "app/Drives.txt") << "D: " << (sys.root / "image.wbfs").string() << "\r\n"
                                               << "garbage line\r\n"
                                               << "e: missing.wbfs\r\n"
                                               << "d: /elsewhere.img\r\n";
    const auto drives = platform::listDrives(sys.sources());
    std::vector<std::string> texts;
    for (const auto& d : drives) texts.push_back(d.entryText() + " " + std::to_string(static_cast<int>(d.type)));
    // Disks first, loop devices after them.
    const std::vector<std::string> expected = {
        "c: [sda] 3",   "d: [image.wbfs] 2", "e: [sda1] 3", "f: [sda2] 3",  "g: [sda10] 3",
        "h: [sdb] 2",   "i: [WII GAMES] 2",  "j: [sr0] 5",  "k: [zram0] 6", "l: [loop1] 3",
    };
    // The image holds d, so the disks take c and then go on from e. Partitions follow their
    // number, not their spelling: sda10 comes after sda2.
    EXPECT_EQ(texts, expected);
    auto d = platform::findDrive(sys.sources(), 'D');
    ASSERT_TRUE(d);
    EXPECT_EQ(d->path, (sys.root / "image.wbfs").string());
    EXPECT_EQ(platform::findDrive(sys.sources(), 'i')->path, (sys.root / "dev/sdb1").string());
    EXPECT_FALSE(platform::findDrive(sys.sources(), 'z'));
}

TEST(Drives, OpticalDrivesAttachedInTheirOwnFile)
{
    FakeSystem sys;
    sys.disk("sda", "0");
    std::ofstream(sys.root / "disc.iso") << "x";
    std::ofstream(sys.root / "image.wbfs") << "x";
    std::ofstream(sys.root / "app/Drives.txt") << "d: " << (sys.root / "image.wbfs").string() << "\n";
    std::ofstream(sys.root / "app/OpticalDrives.txt")
        << "r: " << (sys.root / "disc.iso").string() << "\n"
        << "d: " << (sys.root / "disc.iso").string() << "\n"   // Drives.txt has d
        << "s: missing.iso\n";
    std::vector<std::string> texts;
    for (const auto& d : platform::listDrives(sys.sources()))
        texts.push_back(d.entryText() + " " + std::to_string(static_cast<int>(d.type)));
    // The attached disc keeps r instead of moving up to the free e, and its type is 5, as for sr0
    // in the test above. The missing s image leaves no entry.
    const std::vector<std::string> expected = {"c: [sda] 3", "d: [image.wbfs] 2", "r: [disc.iso] 5"};
    EXPECT_EQ(texts, expected);
}

TEST(Drives, RawDeviceReadsAndWritesAtByteOffsets)
{
    FakeSystem sys;
    const std::string path = (sys.root / "raw.img").string();
    { std::ofstream(path, std::ios::binary) << std::string(4096, 'a'); }
    auto device = platform::RawDevice::open(path, platform::RawDevice::Access::ReadWrite);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->size(), 4096u);
    EXPECT_EQ(device->sectorSize(), 512u);
    EXPECT_FALSE(device->isBlockDevice());
    char buffer[8] = {};
    // Offset 1000 lies inside the sector from 512 to 1023, so this write is not aligned. Reading 5
    // bytes from 999 then shows B, C and D with an untouched neighbour on either side.
    ASSERT_TRUE(device->writeAt(1000, "BCD", 3));
    ASSERT_TRUE(device->flush());
    ASSERT_TRUE(device->readAt(999, buffer, 5));
    EXPECT_EQ(std::string(buffer, 5), "aBCDa");
    EXPECT_FALSE(device->readAt(4094, buffer, 4));               // past the end
    // Only 4096 - 4094 = 2 bytes are left: readSome returns that short count, where readAt fails
    // for the same range.
    EXPECT_EQ(device->readSome(4094, buffer, 4), 2);
    std::string why;
    EXPECT_FALSE(platform::RawDevice::open((sys.root / "none").string(), platform::RawDevice::Access::ReadOnly, &why));
    EXPECT_FALSE(why.empty());
}
