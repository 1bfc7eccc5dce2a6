// Folder drives: Drives.txt attaching a folder, and a mounted exFAT drive (FUSE over a loop
// device) seen as its file system with its label.
#include "platform/Drives.h"
#include "platform/FatSpace.h"
#include "platform/FileSystems.h"
#include "testsupport/Programs.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct Folder {
    testsupport::TempFolder folder;
    fs::path root = folder.path();
};

// The FUSE driver goes to the background holding its output open, so that output is discarded.
bool run(const std::vector<std::string>& argv)
{
    // The first element is the program and the rest are its arguments, so argv must not be empty.
    QStringList arguments;
    for (auto a = argv.begin() + 1; a != argv.end(); ++a)
        arguments << QString::fromStdString(*a);
    return testsupport::runProgram(QString::fromStdString(argv.front()), arguments, nullptr,
                                   testsupport::ProgramOutput::Discarded) == 0;
}

} // namespace

TEST(FolderDrives, DrivesTxtAttachesAFolderAsItAttachesAnImage)
{
    Folder folder;
    fs::create_directories(folder.root / "app");
    fs::create_directories(folder.root / "games/wbfs");
    std::ofstream(folder.root / "app/Drives.txt") << "g: " << (folder.root / "games").string() << "\n"
                                                  << "h: " << (folder.root / "missing").string() << "\n";
    platform::DriveSources sources;
    sources.appFolder = (folder.root / "app").string();
    // Neither the sys nor the dev folder is created, so Drives.txt is the only source of drives in
    // this test.
    sources.sysRoot = (folder.root / "sys").string();
    sources.devRoot = (folder.root / "dev").string();
    auto g = platform::findDrive(sources, 'g');
    ASSERT_TRUE(g);
    EXPECT_EQ(g->path, (folder.root / "games").string());
    // The label of an attached folder is the last part of its path.
    EXPECT_EQ(g->entryText(), "g: [games]");
    EXPECT_FALSE(platform::findDrive(sources, 'h')) << "a folder that is not there is no drive";
}

// Works on the real system: an image is formatted, bound to a loop device and mounted, and then
// the library is asked about the mount point. Where a tool or device cannot be had, the test is
// skipped, not failed.
TEST(FolderDrives, AMountedExfatDriveShowsItsLabelAndMountPoint)
{
    if (::access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "no /dev/fuse";
    Folder folder;
    const std::string image = (folder.root / "x.img").string();
    const std::string mount = (folder.root / "mnt").string();
    fs::create_directories(mount);
    std::ofstream(image).close();
    fs::resize_file(image, 64 << 20);
    if (!run({"mkfs.exfat", "-L", "KEXF", image})) GTEST_SKIP() << "no mkfs.exfat";
    QString loop;
    // The output becomes the device path below, so only standard output is taken and its line end
    // is trimmed.
    if (testsupport::runProgram(QStringLiteral("losetup"), {QStringLiteral("-f"), QStringLiteral("--show"),
                                                            QString::fromStdString(image)},
                                &loop, testsupport::ProgramOutput::StandardOnly) != 0)
        GTEST_SKIP() << "no loop device";
    const std::string device = loop.trimmed().toStdString();
    // A failed mount is only remembered here, because the loop device has to be detached before
    // the test may skip.
    const bool mounted = run({"mount.exfat-fuse", device, mount});
    if (mounted) {
        auto found = platform::fileSystemAt(mount + "/.");
        ASSERT_TRUE(found);
        EXPECT_EQ(found->format, "exfat");
        EXPECT_EQ(found->label, "KEXF");
        // A maximum of 0 means that there is no limit to respect, not that no file fits.
        EXPECT_EQ(found->maxFileSize, 0u) << "exFAT holds files of any size a game needs";
        EXPECT_FALSE(platform::readAheadSlowsReads(mount + "/.")) << "exfat-fuse reads faster with read-ahead";
        // An entry filled in by hand as for an unmounted device: its path is the device and its
        // label the kernel name, where substr(5) cuts "/dev/" so that /dev/loop7 gives loop7.
        // useMountedFileSystems() must replace the path with the mount point and the label with
        // that of the volume, and leave the letter alone.
        std::vector<platform::DriveEntry> drives(1);
        drives[0].letter = 'e';
        drives[0].path = device;
        drives[0].kernelName = device.substr(5);
        drives[0].label = drives[0].kernelName;
        platform::useMountedFileSystems(drives);
        EXPECT_EQ(drives[0].path, mount);
        EXPECT_EQ(drives[0].entryText(), "e: [KEXF]");
        // Lazily: a program that scans the mount table may hold it for a moment.
        run({"fusermount", "-u", "-z", mount});
    }
    run({"losetup", "-d", device});
    if (!mounted) GTEST_SKIP() << "mount.exfat-fuse failed";
}

// Games on fusefat are read without read-ahead; on other file systems with it.
TEST(FolderDrives, ReadAheadIsLeftOutOnlyOnFusefat)
{
    Folder folder;
    // These two checks need no FUSE, so they stand before the skip. A path that does not exist
    // must answer false as well.
    EXPECT_FALSE(platform::readAheadSlowsReads(folder.root.string()));
    EXPECT_FALSE(platform::readAheadSlowsReads((folder.root / "missing").string()));
    if (::access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "no /dev/fuse";
    const std::string image = (folder.root / "fat.img").string();
    const std::string mount = (folder.root / "mnt").string();
    fs::create_directories(mount);
    std::ofstream(image).close();
    fs::resize_file(image, 64 << 20);
    if (!run({"mkfs.vfat", "-F", "32", image})) GTEST_SKIP() << "no mkfs.vfat";
    if (!run({"fusefat", "-o", "rw+", image, mount})) GTEST_SKIP() << "fusefat failed";
    // The answer is kept and checked only after the unmount, so a failed expectation leaves no
    // mount behind.
    const bool slows = platform::readAheadSlowsReads(mount + "/.");
    run({"fusermount", "-u", "-z", mount});
    EXPECT_TRUE(slows);
}

// fusefat reports no sizes, so the tool reads them from the file system's own tables.
TEST(FolderDrives, FatSpaceComesFromTheBootSectorAndTheAllocationTable)
{
    Folder folder;
    const struct {
        const char* fatBits;
        std::uint64_t size;
        // Compared only with zero further down, so it says whether a fresh file system uses space,
        // not how many clusters.
        int usedClusters; // FAT32 keeps its root folder in a cluster
    } cases[] = {{"32", 256u << 20, 1}, {"16", 64u << 20, 0}};
    for (const auto& c : cases) {
        const std::string image = (folder.root / "fat.img").string();
        fs::remove(image);
        std::ofstream(image).close();
        fs::resize_file(image, c.size);
        if (!run({"mkfs.vfat", "-F", c.fatBits, image})) GTEST_SKIP() << "no mkfs.vfat";
        auto space = platform::fatSpaceOf(image);
        ASSERT_TRUE(space) << "FAT" << c.fatBits;
        // The total counts less than the image, since the boot sector and the tables take their
        // share. For the 256 MiB image it must lie between 241591910 and 268435456 bytes.
        EXPECT_GT(space->totalBytes, c.size * 9 / 10) << "FAT" << c.fatBits;
        EXPECT_LT(space->totalBytes, c.size) << "FAT" << c.fatBits;
        const std::uint64_t used = space->totalBytes - space->freeBytes;
        // A fresh FAT16 volume must show exactly 0 bytes used, because its root folder lies
        // outside the clusters. FAT32 must show more than 0, but the next check allows at most
        // 65536 bytes, enough for one cluster.
        EXPECT_EQ(used == 0, c.usedClusters == 0) << "FAT" << c.fatBits;
        EXPECT_LE(used, 64u << 10) << "FAT" << c.fatBits;
    }
    // What holds no FAT: nothing, not a guess.
    std::ofstream(folder.root / "zeros.img") << std::string(4096, '\0');
    // A readable file of 4096 zero bytes and a path that does not exist both give an empty result,
    // so a caller has one failure case to handle.
    EXPECT_FALSE(platform::fatSpaceOf((folder.root / "zeros.img").string()));
    EXPECT_FALSE(platform::fatSpaceOf((folder.root / "missing.img").string()));
}
