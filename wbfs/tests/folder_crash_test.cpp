// Folder drives after interrupted adds and removes: what a loader lists, what check names and
// what the repair deletes, also after a real add killed while it writes its pieces.
#include "wbfs/tests/FolderTestSupport.h"
#include "wbfs/tests/FuseMounts.h"

#include "platform/Process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

using namespace wbfs::test;
using namespace wbfs::test::folders;
namespace fs = std::filesystem;

TEST(FolderDrive, InterruptedAddsAndRemovesLeaveOnlyWhatRepairDeletes)
{
    TempFolder dir;
    const std::string drive = dir.path("drive");
    fs::create_directories(drive);
    makeDisc(dir.path("a.iso"), "RZZK01", "Kept", 3 * MiB, {{2 * MiB, 100}});
    ASSERT_EQ(runTool({drive, "add", dir.path("a.iso")}).exitCode, 0);
    // What a kill leaves: pieces under their temporary names, the later piece of a game
    // whose first piece a remove already deleted, an empty game folder.
    fs::create_directories(drive + "/wbfs/Half [RZZH01]");
    std::ofstream(drive + "/wbfs/Half [RZZH01]/RZZH01.wbfs.tmp") << "partial";
    std::ofstream(drive + "/wbfs/Half [RZZH01]/RZZH01.wbf1.tmp") << "partial";
    fs::create_directories(drive + "/wbfs/Gone [RZZG01]");
    std::ofstream(drive + "/wbfs/Gone [RZZG01]/RZZG01.wbf1") << "rest";
    fs::create_directories(drive + "/wbfs/Empty [RZZE01]");
    EXPECT_EQ(games(runTool({drive, "list"})), "RZZK016     Kept\r\n") << "a loader lists none of them";
    const RunResult check = runTool({drive, "check"});
    EXPECT_EQ(check.exitCode, 1);
    for (const char* leftover : {"RZZH01.wbfs.tmp", "RZZH01.wbf1.tmp", "RZZG01.wbf1", "Empty [RZZE01]"})
        EXPECT_TRUE(contains(check.output, leftover)) << leftover << " in " << check.output;
    const RunResult repair = runTool({drive, "repair"});
    EXPECT_EQ(repair.exitCode, 0) << repair.output;
    EXPECT_FALSE(fs::exists(drive + "/wbfs/Half [RZZH01]/RZZH01.wbfs.tmp"));
    EXPECT_FALSE(fs::exists(drive + "/wbfs/Gone [RZZG01]/RZZG01.wbf1"));
    EXPECT_FALSE(fs::exists(drive + "/wbfs/Empty [RZZE01]"));
    EXPECT_TRUE(fs::exists(drive + "/wbfs/Kept [RZZK01]/RZZK01.wbfs"));
    EXPECT_EQ(runTool({drive, "check"}).output, "no errors found\r\n");

    // "check repair", what Kestrom runs after a Stop, does the same and says what came back.
    std::ofstream(drive + "/wbfs/Kept [RZZK01]/RZZL01.wbfs.tmp") << std::string(3 * MiB, 'x');
    const RunResult tidy = runTool({drive, "check", "repair"});
    EXPECT_EQ(tidy.exitCode, 0) << tidy.output;
    EXPECT_TRUE(contains(tidy.output, "\r\nfreed 2 blocks (0.00G)\r\n")) << tidy.output;
    EXPECT_FALSE(fs::exists(drive + "/wbfs/Kept [RZZK01]/RZZL01.wbfs.tmp"));
    EXPECT_TRUE(fs::exists(drive + "/wbfs/Kept [RZZK01]/RZZK01.wbfs"));
    EXPECT_EQ(runTool({drive, "check", "mend"}).exitCode, 2);
}

namespace {

std::optional<std::uint64_t> sizeOf(const std::string& path)
{
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec) return std::nullopt;
    return size;
}

} // namespace

// A real add on FAT32 (fusefat, which writes slowly enough to catch it at work), started
// through the process runner Kestrom uses and killed with SIGKILL, as a Stop does, once its
// first piece is being written under its temporary name.
TEST(FolderDrive, AnAddKilledWhileWritingLeavesOnlyALeftoverThatRepairRemoves)
{
    TempFolder dir;
    TestMount mount(FsKind::Fat32, 1 * GiB, dir.path());
    if (!mount.mounted()) GTEST_SKIP() << mount.why();
    const std::string& root = mount.root();
    makeDisc(dir.path("keep.iso"), "RZQK01", "Kept Game", 10 * MiB, {{0x100, 9 * MiB}}, 7);
    makeDisc(dir.path("big.iso"), "RZQB01", "Killed Game", 200 * MiB, {{2 * MiB, 198 * MiB}}, 8);
    ASSERT_EQ(runTool({root, "add", dir.path("keep.iso")}).exitCode, 0);
    const std::string kept = root + "/wbfs/Kept Game [RZQK01]/RZQK01.wbfs";
    const std::uint64_t keptDigest = fileDigest(kept);

    platform::Process add;
    ASSERT_TRUE(add.start({builtTool().toStdString(), root, "add", dir.path("big.iso")}).ok());
    const std::string folder = root + "/wbfs/Killed Game [RZQB01]";
    const std::string piece = folder + "/RZQB01.wbfs.tmp";
    std::optional<std::uint64_t> first;
    bool killed = false;
    std::string output, chunk;
    for (bool running = true; running && !killed;) {
        const auto status = add.read(chunk, 4096, 5);
        output += chunk;
        running = status == platform::Process::ReadStatus::Data || status == platform::Process::ReadStatus::Timeout;
        const auto size = sizeOf(piece);
        if (size && !first) first = size;
        // Grown past what the start writes (block 0 and the first 64 KiB of block 1): disc data.
        if (size && *size > *first && *size > 8 * MiB) {
            add.kill();
            killed = true;
        }
    }
    ASSERT_TRUE(killed) << "the add ended before its piece was seen growing: " << output;
    ASSERT_TRUE(add.waitForEnd(60000));
    EXPECT_EQ(add.exitStatus(), 128 + 9);
    ASSERT_TRUE(fs::exists(piece)) << "the half piece is there to be found";
    EXPECT_FALSE(fs::exists(folder + "/RZQB01.wbfs"));

    const RunResult list = runTool({root, "list"});
    EXPECT_EQ(games(list), "RZQK01" + std::to_string(fileSize(kept) >> 20) + "    Kept Game\r\n") << "no half game is listed";
    EXPECT_FALSE(contains(list.output, "RZQB01")) << list.output;
    const RunResult check = runTool({root, "check"});
    EXPECT_EQ(check.exitCode, 1);
    EXPECT_TRUE(contains(check.output, "leftover of an interrupted add or remove: " + piece)) << check.output;
    const RunResult repair = runTool({root, "check", "repair"});
    EXPECT_EQ(repair.exitCode, 0) << repair.output;
    EXPECT_TRUE(contains(repair.output, "removed leftover " + piece)) << repair.output;
    EXPECT_FALSE(fs::exists(folder)) << "the emptied game folder goes with its leftovers";

    EXPECT_EQ(fileDigest(kept), keptDigest);
    ASSERT_EQ(runTool({root, "extract", "RZQK01", dir.path("kept.iso")}).exitCode, 0);
    std::string why;
    EXPECT_TRUE(sameSparseContents(dir.path("kept.iso"), dir.path("keep.iso"), &why)) << why;
    EXPECT_EQ(runTool({root, "check"}).output, "no errors found\r\n");
}
