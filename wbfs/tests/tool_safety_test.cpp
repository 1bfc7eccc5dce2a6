// What the tool prints and what it refuses to write: extract never writes over a file or the
// partition, list prints game lines only before its separator, and IDs with bytes that cannot
// be printed are printed and accepted in one printable form.
#include "testsupport/Files.h"
#include "testsupport/Programs.h"
#include "testsupport/TempFolder.h"
#include "testsupport/WiiDisc.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

using namespace testsupport;

namespace {

constexpr std::uint64_t MiB = 1024 * 1024;

// The lines of a tool output, CR LF removed.
std::vector<std::string> linesOf(const std::string& output)
{
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The game lines of a list output: every line before the separator.
std::vector<std::string> gameLines(const std::string& output)
{
    std::vector<std::string> games;
    for (const std::string& line : linesOf(output)) {
        if (line == "------------") return games;
        games.push_back(line);
    }
    ADD_FAILURE() << "no separator in: " << output;
    return games;
}

struct Partition {
    TempFolder dir;
    std::string image = dir.path("wbfs.img");
    Partition()
    {
        EXPECT_TRUE(makeWbfsImage(image, 64 * MiB));
    }
    RunResult add(const std::string& id, const std::string& title, unsigned seed)
    {
        const std::string iso = dir.path("in.iso");
        std::filesystem::remove(iso);
        makeDisc(iso, id, title, 4 * MiB, {{0x100, 4 * MiB}}, seed);
        const RunResult r = runTool({image, "add", iso});
        EXPECT_EQ(r.exitCode, 0) << r.output;
        return r;
    }
};

constexpr std::uint64_t kSlotSectors = 19; // disc info of 2 MiB blocks at 512-byte sectors
std::uint64_t blockTableOffset(std::uint32_t slot) { return (1 + slot * kSlotSectors) * 512 + 0x100; }

} // namespace

TEST(WbfsToolSafety, ExtractNeverWritesOverAFileOrThePartitionItReads)
{
    Partition p;
    p.add("RZSA01", "Kept", 1);
    const std::string other = p.dir.path("other.iso");
    makeSparseFile(other, 1000);
    writeBytes(other, 0, std::vector<unsigned char>(1000, 0x5A));
    std::filesystem::create_symlink(p.image, p.dir.path("link.img"));
    std::filesystem::create_hard_link(p.image, p.dir.path("hard.img"));
    const std::filesystem::path cwd = std::filesystem::current_path();
    std::filesystem::current_path(p.dir.path());
    struct Case {
        std::string target;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {p.image, "it is the partition being read"},
        {"wbfs.img", "it is the partition being read"},
        {p.dir.path("link.img"), "it is the partition being read"},
        {p.dir.path("hard.img"), "it is the partition being read"},
        {p.dir.path("./sub/../wbfs.img"), "it is the partition being read"},
        {other, "the file exists"},
    };
    std::filesystem::create_directory(p.dir.path("sub"));
    const std::uint64_t partitionBefore = fileDigest(p.image);
    const std::uint64_t otherBefore = fileDigest(other);
    for (const Case& c : cases) {
        for (const char* command : {"extract", "extractciso"}) {
            const RunResult r = runTool({p.image, command, "RZSA01", c.target});
            EXPECT_NE(r.exitCode, 0) << c.target << r.output;
            EXPECT_TRUE(contains(r.output, "unable to open disc file")) << r.output;
            EXPECT_TRUE(contains(r.output, c.reason)) << c.target << ": " << r.output;
        }
    }
    std::filesystem::current_path(cwd);
    EXPECT_EQ(fileDigest(p.image), partitionBefore);
    EXPECT_EQ(fileDigest(other), otherBefore);
    EXPECT_EQ(gameLines(runTool({p.image, "list"}).output).size(), 1u);
    // A new file is written as before.
    EXPECT_EQ(runTool({p.image, "extract", "RZSA01", p.dir.path("new.iso")}).exitCode, 0);
}

TEST(WbfsToolSafety, ListPrintsGameLinesOnlyAndStillListsAGameWithADamagedBlockTable)
{
    Partition p;
    p.add("RZSA01", "First", 1);
    p.add("RZSB01", "Damaged", 2);
    p.add("RZSC01", "Third", 3);
    // The second game's second block entry points past the partition; its first is sound.
    writeBytes(p.image, blockTableOffset(1) + 2, {0x7F, 0xFF});
    const RunResult list = runTool({p.image, "list"});
    const std::vector<std::string> games = gameLines(list.output);
    ASSERT_EQ(games.size(), 3u) << list.output;
    EXPECT_EQ(games[0].substr(0, 6), "RZSA01");
    EXPECT_EQ(games[1], "RZSB012     Damaged"); // the one block left: 2 MiB
    EXPECT_EQ(games[2].substr(0, 6), "RZSC01");
    const std::string after = list.output.substr(list.output.find("------------"));
    EXPECT_TRUE(contains(after, "RZSB01: bad disc info in slot 1")) << list.output;
    EXPECT_NE(list.exitCode, 0);

    // What is left of it extracts (the run says it is incomplete) and it can be removed.
    const RunResult extract = runTool({p.image, "extract", "RZSB01", p.dir.path("left.iso")});
    EXPECT_NE(extract.exitCode, 0);
    EXPECT_TRUE(contains(extract.output, "extracted what is left of RZSB01")) << extract.output;
    EXPECT_TRUE(std::filesystem::exists(p.dir.path("left.iso")));
    ASSERT_EQ(runTool({p.image, "remove", "RZSB01"}).exitCode, 0);
    EXPECT_EQ(gameLines(runTool({p.image, "list"}).output).size(), 2u);
    // The block the damaged entry lost stays marked used until the repair frees it.
    const RunResult repair = runTool({p.image, "check", "repair"});
    EXPECT_TRUE(contains(repair.output, "freed 1 blocks (0.00G)")) << repair.output;
    const RunResult peer = runWwt({"CHECK", "--part", p.image});
    EXPECT_EQ(peer.exitCode, 0) << peer.output;
}

TEST(WbfsToolSafety, IdsThatCannotBePrintedArePrintedAndTakenInOnePrintableForm)
{
    Partition p;
    const std::string escape("R\x1b[2J\xff", 6);
    const std::string withNul("R\x01[2J\0", 6); // prints as the first one does
    const RunResult add = p.add(escape, "Esc\x1b]0;title\x07 Game", 4);
    EXPECT_EQ(add.output.substr(add.output.size() - 24), "added R?[2J? to slot 0\r\n") << add.output;
    EXPECT_FALSE(contains(add.output, "\x1b"));
    const RunResult list = runTool({p.image, "list"});
    EXPECT_EQ(gameLines(list.output), std::vector<std::string>{"R?[2J?4     Esc ]0;title  Game"});
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{p.image, "list"}, {p.image, "check"}, {p.image, "estimate", p.dir.path("in.iso")}}) {
        const RunResult r = runTool(args);
        EXPECT_FALSE(contains(r.output, "\x1b")) << args[1];
        EXPECT_FALSE(contains(r.output, "\x07")) << args[1];
    }
    // The printed form names the game for extract and remove while it names only one.
    EXPECT_EQ(runTool({p.image, "extract", "R?[2J?", p.dir.path("out.iso")}).exitCode, 0);
    p.add(withNul, "Second", 5);
    const std::uint64_t before = fileDigest(p.image);
    const RunResult ambiguous = runTool({p.image, "remove", "R?[2J?"});
    EXPECT_NE(ambiguous.exitCode, 0);
    EXPECT_TRUE(contains(ambiguous.output, "names 2 games")) << ambiguous.output;
    EXPECT_EQ(fileDigest(p.image), before);
    // The exact bytes still name one game; then the printed form names the other.
    const RunResult exact = runTool({p.image, "remove", escape});
    EXPECT_EQ(exact.exitCode, 0) << exact.output;
    EXPECT_FALSE(contains(exact.output, "\x1b"));
    const RunResult removed = runTool({p.image, "remove", "R?[2J?"});
    EXPECT_EQ(removed.exitCode, 0) << removed.output;
    EXPECT_EQ(removed.output, "removed R?[2J?\r\n");
    EXPECT_EQ(runTool({p.image, "list"}).output, "wbfs is empty\r\n");
}
