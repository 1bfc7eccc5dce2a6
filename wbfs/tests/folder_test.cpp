// wbfs_win on folder drives: FAT32, exFAT and NTFS images mounted through FUSE, games as
// one-disc WBFS files under wbfs/, cross-checked with wit.
#include "wbfs/tests/FuseMounts.h"
#include "testsupport/Files.h"
#include "testsupport/Programs.h"
#include "testsupport/TempFolder.h"
#include "testsupport/WiiDisc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace testsupport;
using namespace wbfs::test;
namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t MiB = 1024 * 1024;
constexpr std::uint64_t GiB = 1024 * MiB;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

void writeNew(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// A disc with a real (fake-signed) game partition, built by wit from a small folder.
std::string makeWitDisc(const TempFolder& dir, const std::string& id, const std::string& title)
{
    const std::string src = dir.path("src-" + id);
    fs::create_directories(src + "/sys");
    fs::create_directories(src + "/files");
    std::vector<unsigned char> boot(0x440, 0);
    std::copy(id.begin(), id.end(), boot.begin());
    const unsigned char magic[4] = {0x5D, 0x1C, 0x9E, 0xA3};
    std::copy(magic, magic + 4, boot.begin() + 0x18);
    std::copy(title.begin(), title.end(), boot.begin() + 0x20);
    writeNew(src + "/sys/boot.bin", boot);
    writeNew(src + "/sys/bi2.bin", std::vector<unsigned char>(0x2000, 0));
    std::vector<unsigned char> loader(0x120, 0);
    const std::string date = "2008/01/01";
    std::copy(date.begin(), date.end(), loader.begin());
    loader[0x16] = 0x01; // 0x100 bytes of code
    writeNew(src + "/sys/apploader.img", loader);
    writeNew(src + "/sys/main.dol", std::vector<unsigned char>(0x200, 0));
    makeDisc(src + "/files/data.bin", "DATA00", "", 3 * MiB, {{0, 3 * MiB}}, 5);
    const std::string iso = dir.path(id + ".iso");
    const RunResult r = runProgram({"wit", "-q", "COPY", src, iso});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return iso;
}

std::string pieceOf(const std::string& first, int index)
{
    return first.substr(0, first.size() - 1) + std::to_string(index);
}

// The lines of a list before the "------------" line.
std::string games(const RunResult& list) { return list.output.substr(0, list.output.find("------------\r\n")); }

class FolderDriveTest : public ::testing::TestWithParam<FsKind> {};

} // namespace

TEST_P(FolderDriveTest, AddsListsExtractsRenamesAndRemovesAsWitReadsThem)
{
    TempFolder dir;
    TestMount mount(GetParam(), 1 * GiB, dir.path());
    if (!mount.mounted()) GTEST_SKIP() << mount.why();
    const std::string& root = mount.root();
    const std::string wit = makeWitDisc(dir, "RZZW01", "Wit Game: One?");
    makeDisc(dir.path("a.iso"), "RZZA01", "Alpha.", 5 * MiB, {{3 * MiB, 1000}});

    EXPECT_EQ(runTool({root, "list"}).output, "wbfs is empty\r\n");
    for (const std::string& image : {wit, dir.path("a.iso")}) {
        const RunResult add = runTool({root, "add", image});
        ASSERT_EQ(add.exitCode, 0) << add.output;
    }
    // Folder names without the characters FAT refuses and without a trailing dot.
    const std::string witFile = root + "/wbfs/Wit Game_ One_ [RZZW01]/RZZW01.wbfs";
    const std::string alphaFile = root + "/wbfs/Alpha [RZZA01]/RZZA01.wbfs";
    ASSERT_TRUE(fs::exists(witFile));
    ASSERT_TRUE(fs::exists(alphaFile));
    EXPECT_EQ(fileSize(alphaFile), 6 * MiB) << "block 0 and the disc's two blocks with data";
    // Sorted by path: "Alpha [RZZA01]" before "Wit Game...".
    EXPECT_EQ(games(runTool({root, "list"})), "RZZA016     Alpha.\r\n"
                                              "RZZW01" + std::to_string(fileSize(witFile) >> 20) + "    Wit Game: One?\r\n");

    // wit reads the file we wrote and extracts the same disc as we do.
    const RunResult witList = runProgram({"wit", "LIST", witFile});
    EXPECT_TRUE(contains(witList.output, "RZZW01")) << witList.output;
    ASSERT_EQ(runProgram({"wit", "-q", "COPY", witFile, dir.path("by-wit.iso")}).exitCode, 0);
    const RunResult extract = runTool({root, "extract", "RZZW01", dir.path("by-us.iso")});
    ASSERT_EQ(extract.exitCode, 0) << extract.output;
    std::string why;
    EXPECT_TRUE(sameSparseContents(dir.path("by-us.iso"), wit, &why)) << why;
    EXPECT_TRUE(sameSparseContents(dir.path("by-wit.iso"), wit, &why)) << why;

    const RunResult rename = runTool({root, "rename", "RZZW01", "New <Name>"});
    ASSERT_EQ(rename.exitCode, 0) << rename.output;
    EXPECT_TRUE(fs::exists(root + "/wbfs/New _Name_ [RZZW01]/RZZW01.wbfs"));
    EXPECT_FALSE(fs::exists(root + "/wbfs/Wit Game_ One_ [RZZW01]"));
    EXPECT_TRUE(contains(runTool({root, "list"}).output, "    New <Name>\r\n"));
    EXPECT_TRUE(contains(runProgram({"wit", "LIST", root + "/wbfs/New _Name_ [RZZW01]/RZZW01.wbfs"}).output,
                         "New <Name>"));

    EXPECT_EQ(runTool({root, "check"}).output, "no errors found\r\n");
    const RunResult remove = runTool({root, "remove", "RZZA01"});
    ASSERT_EQ(remove.exitCode, 0) << remove.output;
    EXPECT_FALSE(fs::exists(root + "/wbfs/Alpha [RZZA01]")) << "the emptied folder goes too";
    EXPECT_EQ(games(runTool({root, "list"})).substr(0, 6), "RZZW01");
}

TEST_P(FolderDriveTest, ReadsAndRemovesWhatWitWrites)
{
    TempFolder dir;
    TestMount mount(GetParam(), 1 * GiB, dir.path());
    if (!mount.mounted()) GTEST_SKIP() << mount.why();
    const std::string& root = mount.root();
    // fusefat cannot shorten a file, which wit does at the end of a copy: there wit writes
    // to the local disk and the file is copied onto the drive, as a user would.
    auto witCopy = [&](const std::string& disc, const std::string& target) {
        const bool direct = GetParam() != FsKind::Fat32;
        const std::string out = direct ? target : dir.path("wit.wbfs");
        fs::remove(out);
        const RunResult r = runProgram({"wit", "-q", "COPY", "--wbfs", disc, out});
        EXPECT_EQ(r.exitCode, 0) << r.output;
        if (!direct) {
            EXPECT_EQ(runProgram({"cp", out, target}).exitCode, 0);
        }
    };
    const std::string disc = makeWitDisc(dir, "RZZX01", "Made By Wit");
    fs::create_directories(root + "/wbfs/Made By Wit [RZZX01]");
    witCopy(disc, root + "/wbfs/Made By Wit [RZZX01]/RZZX01.wbfs");
    // A flat file straight in wbfs/, as older loaders keep them.
    const std::string flat = makeWitDisc(dir, "RZZY01", "Flat One");
    witCopy(flat, root + "/wbfs/RZZY01.wbfs");

    const RunResult list = runTool({root + "/wbfs", "list"});
    ASSERT_EQ(list.exitCode, 0) << list.output;
    EXPECT_EQ(games(list), "RZZY0110    Flat One\r\nRZZX0110    Made By Wit\r\n");
    ASSERT_EQ(runTool({root, "extract", "RZZX01", dir.path("x.iso")}).exitCode, 0);
    std::string why;
    EXPECT_TRUE(sameSparseContents(dir.path("x.iso"), disc, &why)) << why;
    EXPECT_EQ(runTool({root, "remove", "RZZY01"}).exitCode, 0);
    EXPECT_EQ(runTool({root, "remove", "RZZX01"}).exitCode, 0);
    EXPECT_EQ(runTool({root, "list"}).output, "wbfs is empty\r\n");
    EXPECT_TRUE(fs::is_empty(root + "/wbfs"));
}

INSTANTIATE_TEST_SUITE_P(FileSystems, FolderDriveTest,
                         ::testing::Values(FsKind::Fat32, FsKind::Exfat, FsKind::Ntfs),
                         [](const auto& row) { return std::string(kindName(row.param)); });

// The next tests need no particular file system: a folder on the test machine's own disk.

TEST(FolderDrive, ReadsSplitPiecesWwtWritesAndNamesAMissingPiece)
{
    TempFolder dir;
    // One byte in every 2 MiB block: 600 MiB stored, in three pieces of 256 MiB (pieces of
    // 4 GiB work alike and take minutes to write).
    std::vector<std::pair<std::uint64_t, std::uint64_t>> fill;
    for (std::uint64_t at = 2 * MiB; at < 600 * MiB; at += 2 * MiB) fill.emplace_back(at + 999, 1);
    makeDisc(dir.path("big.iso"), "RZZS01", "Split By Wwt", 600 * MiB, fill);
    const std::string folder = dir.path("drive/wbfs");
    fs::create_directories(folder);
    const std::string first = folder + "/RZZS01.wbfs";
    ASSERT_EQ(runProgram({"wwt", "-q", "FORMAT", "--force", "--split-size", "256M", "--size", "1G", first}).exitCode, 0);
    const RunResult add = runWwt({"-q", "ADD", "--part", first, "--raw", dir.path("big.iso")});
    ASSERT_EQ(add.exitCode, 0) << add.output;
    ASSERT_TRUE(fs::exists(pieceOf(first, 2)));
    std::uint64_t total = fileSize(first);
    for (int i = 1; fs::exists(pieceOf(first, i)); ++i) total += fileSize(pieceOf(first, i));
    const std::string drive = dir.path("drive");
    EXPECT_EQ(games(runTool({drive, "list"})), "RZZS01" + std::to_string(total >> 20) + "  Split By Wwt\r\n");
    const RunResult extract = runTool({drive, "extract", "RZZS01", dir.path("back.iso")});
    ASSERT_EQ(extract.exitCode, 0) << extract.output;
    std::string why;
    EXPECT_TRUE(sameSparseContents(dir.path("back.iso"), dir.path("big.iso"), &why)) << why;

    // An extract writes over no file: not over one of the user's, nor over a piece of the game
    // it reads, whatever name reaches it.
    std::ofstream(dir.path("mine.iso")) << "mine";
    const struct {
        std::string target;
        const char* says;
    } refusals[] = {
        {dir.path("mine.iso"), "the file exists; remove it first"},
        {first, "it is the partition being read"},
        {folder + "/../wbfs/" + fs::path(pieceOf(first, 2)).filename().string(), "it is the partition being read"},
    };
    const std::uint64_t lastPiece = fileSize(pieceOf(first, 2));
    for (const auto& refusal : refusals) {
        const RunResult r = runTool({drive, "extract", "RZZS01", refusal.target});
        EXPECT_EQ(r.exitCode, 1) << refusal.target;
        EXPECT_TRUE(contains(r.output, refusal.says)) << r.output;
    }
    EXPECT_EQ(fileSize(dir.path("mine.iso")), 4u);
    EXPECT_EQ(fileSize(pieceOf(first, 2)), lastPiece);
    EXPECT_EQ(runTool({drive, "check"}).output, "no errors found\r\n");

    // Without its second piece the game is refused with a line, and nothing is touched.
    fs::rename(pieceOf(first, 1), dir.path("aside"));
    const RunResult list = runTool({drive, "list"});
    EXPECT_TRUE(contains(list.output, "RZZS01.wbfs: bad head")) << list.output;
    EXPECT_TRUE(contains(list.output, "wbfs is empty")) << list.output;
    EXPECT_EQ(runTool({drive, "check"}).exitCode, 1);
    EXPECT_EQ(runTool({drive, "repair"}).exitCode, 1) << "a damaged game is not a leftover";
    EXPECT_TRUE(fs::exists(first));

    fs::rename(dir.path("aside"), pieceOf(first, 1));
    ASSERT_EQ(runTool({drive, "remove", "RZZS01"}).exitCode, 0);
    EXPECT_TRUE(fs::is_empty(folder)) << "both pieces are gone, the wbfs folder stays";
}

TEST(FolderDrive, StrayFilesAndDuplicateIdsAreReportedAndLeftAlone)
{
    TempFolder dir;
    const std::string drive = dir.path("drive");
    fs::create_directories(drive);
    makeDisc(dir.path("a.iso"), "RZZD01", "Twice", 3 * MiB, {{2 * MiB, 100}});
    ASSERT_EQ(runTool({drive, "add", dir.path("a.iso")}).exitCode, 0);
    const RunResult again = runTool({drive, "add", dir.path("a.iso")});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(contains(again.output, "already on this drive")) << again.output;
    // A copy of the game under another folder, a text file and a .wbfs file that is not one.
    fs::create_directories(drive + "/wbfs/Copy [RZZD01]");
    fs::copy_file(drive + "/wbfs/Twice [RZZD01]/RZZD01.wbfs", drive + "/wbfs/Copy [RZZD01]/RZZD01.wbfs");
    std::ofstream(drive + "/wbfs/readme.txt") << "notes\n";
    std::ofstream(drive + "/wbfs/broken.wbfs") << "not a WBFS file";
    const RunResult list = runTool({drive, "list"});
    EXPECT_EQ(list.exitCode, 0);
    EXPECT_TRUE(contains(list.output, "broken.wbfs: bad magic")) << list.output;
    EXPECT_FALSE(contains(games(list), "broken.wbfs")) << "what is not a game comes after the game lines";
    EXPECT_TRUE(contains(list.output, "RZZD016     Twice\r\nRZZD016     Twice\r\n")) << list.output;
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{drive, "remove", "RZZD01"}, {drive, "extract", "RZZD01", dir.path("x.iso")}}) {
        const RunResult r = runTool(command);
        EXPECT_EQ(r.exitCode, 1) << command[1];
        EXPECT_TRUE(contains(r.output, "is stored twice")) << r.output;
    }
    EXPECT_TRUE(fs::exists(drive + "/wbfs/Copy [RZZD01]/RZZD01.wbfs"));
    EXPECT_TRUE(fs::exists(drive + "/wbfs/Twice [RZZD01]/RZZD01.wbfs"));
    EXPECT_TRUE(fs::exists(drive + "/wbfs/readme.txt"));
    EXPECT_TRUE(contains(runTool({drive, "check"}).output, "is stored twice"));
}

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

// A 4.4 GiB game written to FAT32 in pieces and read back by wit. fusefat writes at about
// 50 MiB/s, so this runs for minutes: only with KESTROM_LONG_TESTS=1.
TEST(FolderDrive, LargeGameOnFat32IsSplitIntoPiecesWitReads)
{
    if (!std::getenv("KESTROM_LONG_TESTS")) GTEST_SKIP() << "set KESTROM_LONG_TESTS=1 to run (minutes)";
    TempFolder dir;
    TestMount mount(FsKind::Fat32, 6 * GiB, dir.path());
    if (!mount.mounted()) GTEST_SKIP() << mount.why();
    // One byte of data in every 2 MiB block, so that the scrubbed game still fills 4.4 GiB.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> fill;
    for (std::uint64_t at = 2 * MiB; at < 4400 * MiB; at += 2 * MiB) fill.emplace_back(at + 12345, 1);
    makeDisc(dir.path("big.iso"), "RZZB01", "Big Game", 4400 * MiB, fill);
    const RunResult add = runTool({mount.root(), "add", dir.path("big.iso")});
    ASSERT_EQ(add.exitCode, 0) << add.output.substr(add.output.size() - std::min<std::size_t>(add.output.size(), 300));
    const std::string first = mount.root() + "/wbfs/Big Game [RZZB01]/RZZB01.wbfs";
    std::uint64_t total = 0;
    for (const std::string& piece : {first, pieceOf(first, 1), pieceOf(first, 2)}) {
        ASSERT_TRUE(fs::exists(piece)) << piece;
        EXPECT_LT(fileSize(piece), 4 * GiB);
        total += fileSize(piece);
    }
    EXPECT_GT(total, 4400 * MiB);
    const RunResult witList = runProgram({"wit", "LIST", first});
    EXPECT_TRUE(contains(witList.output, "RZZB01")) << witList.output;
    ASSERT_EQ(runTool({mount.root(), "extract", "RZZB01", dir.path("back.iso")}).exitCode, 0);
    std::string why;
    EXPECT_TRUE(sameSparseContents(dir.path("back.iso"), dir.path("big.iso"), &why)) << why;
}
