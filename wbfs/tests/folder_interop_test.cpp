// wbfs_win on folder drives: FAT32, exFAT and NTFS images mounted through FUSE, games as
// one-disc WBFS files under wbfs/, written by us and read by wit, and the other way round.
#include "wbfs/tests/FolderTestSupport.h"
#include "wbfs/tests/FuseMounts.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace wbfs::test;
using namespace wbfs::test::folders;
namespace fs = std::filesystem;

namespace {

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
