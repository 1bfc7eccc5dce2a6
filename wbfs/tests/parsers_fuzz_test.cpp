// Random damage to heads, disc infos, ISO and CISO headers: the engine must refuse or cope,
// never crash, hang or write outside the partition. Runs in-process so the sanitizers see it.
#include "testsupport/Files.h"
#include "testsupport/Programs.h"
#include "testsupport/TempFolder.h"
#include "testsupport/WiiDisc.h"
#include "wbfs/tests/WiiGameFixture.h"

#include "platform/RawDevice.h"
#include "wbfs/DiscReader.h"
#include "wbfs/DiscWriter.h"
#include "wbfs/Partition.h"
#include "wbfs/StoragePlan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <set>

using namespace testsupport;
using namespace wbfs::test;

namespace {
constexpr std::uint64_t MiB = 1024 * 1024;

// Each hit draws the byte value first and its offset second from the one generator, so a fixed
// seed repeats the same damage in every run. Offsets stay below span, two hits may land on the
// same place, and a drawn value may equal the byte already there.
void damage(const std::string& path, std::mt19937& random, std::uint64_t span, int count)
{
    std::vector<unsigned char> one(1);
    for (int i = 0; i < count; ++i) {
        one[0] = static_cast<unsigned char>(random());
        writeBytes(path, random() % span, one);
    }
}
} // namespace

// Every round damages a fresh copy of one good image. Either open refuses it with a reason, or
// check, the disc reader and the CISO copy run on what is left. Their results are mostly dropped,
// because damage may rightly make them fail; what counts is that they return and leave the image
// its size.
TEST(WbfsFuzz, DamagedPartitionsAreRefusedOrHandled)
{
    TempFolder dir;
    const std::string good = dir.path("good.img");
    makeSparseFile(good, 24 * MiB);
    ASSERT_EQ(runTool({good, "init"}).exitCode, 0);
    makeDisc(dir.path("a.iso"), "RZFA01", "Fuzz", 3 * MiB, {{0x100, 3 * MiB}}, 1);
    ASSERT_EQ(runTool({good, "add", dir.path("a.iso")}).exitCode, 0);
    std::mt19937 random(1234);
    // The round number picks both the reach and the amount of the damage: round 4 has 4 % 3 = 1
    // and 4 % 6 = 4, so five bytes fall within the first 0x2800.
    for (int round = 0; round < 300; ++round) {
        const std::string image = dir.path("f.img");
        std::filesystem::copy_file(good, image, std::filesystem::copy_options::overwrite_existing);
        // Head and disc info of slot 0 mostly; sometimes the free table.
        damage(image, random, round % 3 == 0 ? 0x200 : (round % 3 == 1 ? 0x2800 : 0x200000), 1 + round % 6);
        // Taken before the engine opens the image, so that the comparison at the end of the round
        // shows a write past the end, which would make the file grow.
        const std::uint64_t size = fileSize(image);
        std::string why;
        auto device = platform::RawDevice::open(image, platform::RawDevice::Access::ReadWrite, &why);
        ASSERT_TRUE(device);
        auto partition = wbfs::Partition::open(std::move(device), &why);
        if (!partition) {
            EXPECT_FALSE(why.empty());
            continue;
        }
        (void)partition->check();
        for (std::uint32_t slot : partition->usedSlots()) {
            auto entry = partition->readDisc(slot, &why);
            // A used slot whose disc info no longer makes sense may be refused; the other slots
            // are still tried.
            if (!entry) continue;
            auto disc = partition->openDisc(*entry);
            std::filesystem::remove(dir.path("out.ciso"));
            auto writer = wbfs::createCisoWriter(dir.path("out.ciso"), &why);
            ASSERT_TRUE(writer) << why;
            (void)wbfs::copyDisc(*disc, *writer, nullptr, &why);
        }
        // Rounds 0, 10 and 20 leave the remainders 0, 1 and 2 when divided by 3, so adding gets
        // tried after all three reaches of damage.
        if (round % 10 == 0) {
            auto source = wbfs::openDiscImage(dir.path("a.iso"), &why);
            ASSERT_TRUE(source);
            (void)partition->removeDisc("RZFA01", &why);
            wbfs::CommonKeys keys;
            auto plan = wbfs::planStorage(*source, wbfs::PartitionSelection::All, keys, &why);
            // The source image is undamaged, so planning has to succeed here; only the add itself
            // may fail.
            ASSERT_TRUE(plan) << why;
            (void)partition->addDisc(*source, *plan, nullptr, nullptr, &why);
        }
        EXPECT_EQ(fileSize(image), size) << "round " << round;
    }
}

// Here the sources are damaged and the target is sound. The target is shared by all rounds, so a
// disc that gets in is removed again, and each later round also proves that the earlier ones left
// a partition that opens and checks without errors.
TEST(WbfsFuzz, DamagedIsoAndCisoImagesAreRefusedOrRead)
{
    TempFolder dir;
    makeDisc(dir.path("d.iso"), "RZFD01", "Disc", 5 * MiB, {{0x100, 0x300}, {0x50000, 0x1000}, {3 * MiB, 1 * MiB}}, 2);
    auto disc = readBytes(dir.path("d.iso"));
    // A partition table that points to a partition header, to damage its fields too.
    const std::vector<unsigned char> table = {0, 0, 0, 1, 0, 1, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0};
    std::copy(table.begin(), table.end(), disc.begin() + 0x40000);
    // Wii partition offsets are stored divided by four. The table's 0x00010008 therefore means
    // 0x40020, where this entry is copied, and the entry's own 0x00040000 places the partition at
    // 0x100000.
    const std::vector<unsigned char> entry = {0, 0x04, 0, 0, 0, 0, 0, 0};
    std::copy(entry.begin(), entry.end(), disc.begin() + 0x40020);
    writeBytes(dir.path("d.iso"), 0, disc);
    // The CISO is made after the table was written back, so both formats carry the same partition
    // table.
    ASSERT_EQ(runProgram({"wit", "-q", "COPY", "--raw", "--ciso", dir.path("d.iso"), dir.path("d.ciso")}).exitCode, 0);
    const std::string target = dir.path("t.img");
    makeSparseFile(target, 64 * MiB);
    ASSERT_EQ(runTool({target, "init"}).exitCode, 0);
    std::mt19937 random(99);
    for (int round = 0; round < 300; ++round) {
        const bool ciso = round % 2 == 1;
        const std::string path = dir.path(ciso ? "x.ciso" : "x.iso");
        std::filesystem::copy_file(dir.path(ciso ? "d.ciso" : "d.iso"), path,
                                   std::filesystem::copy_options::overwrite_existing);
        // In a CISO the first 0x40 bytes hold the magic, the block size and the start of the block
        // map. For an ISO the short reach hits the disc header alone, while the long one runs past
        // the partition table and its entry.
        if (ciso)
            damage(path, random, 0x40, 1 + round % 4);
        else
            damage(path, random, round % 4 == 0 ? 0x100 : 0x40040, 1 + round % 8);
        // Cutting follows the damage because a later write beyond the new end would lengthen the
        // file again. The remainder is below the current size, so the file really shrinks,
        // possibly to nothing.
        if (ciso && round % 6 == 1) std::filesystem::resize_file(path, random() % fileSize(path));
        if (!ciso && round % 10 == 0) std::filesystem::resize_file(path, random() % 0x200);
        std::string why;
        auto reader = wbfs::openDiscImage(path, &why);
        if (!reader) {
            EXPECT_FALSE(why.empty());
            continue;
        }
        auto device = platform::RawDevice::open(target, platform::RawDevice::Access::ReadWrite, &why);
        auto partition = wbfs::Partition::open(std::move(device), &why);
        ASSERT_TRUE(partition) << why;
        wbfs::CommonKeys keys;
        auto gamePlan = wbfs::planStorage(*reader, wbfs::PartitionSelection::GamePartitions, keys, &why);
        if (gamePlan) (void)partition->estimateBlocks(*reader, *gamePlan, nullptr, &why);
        auto plan = wbfs::planStorage(*reader, wbfs::PartitionSelection::All, keys, &why);
        std::string id;
        unsigned char header[0x100];
        if (plan && partition->addDisc(*reader, *plan, nullptr, nullptr, &why)) {
            // The id comes from the damaged header, not from RZFD01, since the damage may have
            // changed it. The explicit length of 6 keeps zero bytes that would otherwise end the
            // string early.
            ASSERT_TRUE(reader->read(0, header, sizeof header));
            ASSERT_TRUE(partition->removeDisc(std::string(reinterpret_cast<char*>(header), 6), &why)) << why;
        }
        // Reached after a refused add as well as after an add and remove, so a failed add must not
        // leave errors behind either.
        EXPECT_TRUE(partition->check().errors.empty()) << "round " << round;
    }
}

namespace {

// Block 0 of a partition of 2 MiB blocks: head, disc infos and free table.
std::vector<unsigned char> blockZero(const std::string& image)
{
    std::vector<unsigned char> bytes(2 * MiB);
    FILE* f = std::fopen(image.c_str(), "rb");
    if (!f) return {};
    // A file shorter than the block gives a shorter vector instead of a tail of zeros.
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
    return bytes;
}

// Whether the disc stored in the entry reads as original, zeros after its end.
bool readsAs(wbfs::Partition& partition, const wbfs::DiscEntry& entry, const std::vector<unsigned char>& original)
{
    auto disc = partition.openDisc(entry);
    // Exactly as many bytes as the original has are compared, from offset 0, and a failed read
    // counts as a difference.
    std::vector<unsigned char> bytes(original.size());
    return disc->read(0, bytes.data(), bytes.size()) && bytes == original;
}

} // namespace

// Three games are stored, the free table and sometimes a block table are damaged, and a fourth
// game is added. A refused add ends the round; after a successful one no other game may list a
// block of the new game, and games with untouched disc info must still read back in full.
TEST(WbfsFuzz, AddOnARandomlyDamagedPartitionSharesNoBlockAndLeavesEveryOtherGameIntact)
{
    TempFolder dir;
    const std::string good = dir.path("good.img");
    ASSERT_TRUE(makeWbfsImage(good, 48 * MiB));
    std::map<std::string, std::vector<unsigned char>> discs;
    const std::vector<std::pair<std::string, std::uint64_t>> games = {{"RZDA01", 4 * MiB}, {"RZDB01", 6 * MiB}, {"RZDC01", 2 * MiB}};
    for (const auto& [id, size] : games) {
        discs[id] = makeDisc(dir.path(id + ".iso"), id, "Kept " + id, size, {{0x100, size}}, static_cast<unsigned>(size));
        ASSERT_EQ(runTool({good, "add", dir.path(id + ".iso")}).exitCode, 0);
    }
    makeDisc(dir.path("new.iso"), "RZDN01", "New", 6 * MiB, {{0x100, 6 * MiB}}, 77);
    const std::uint64_t table = 0xFFF * 512;
    // The head takes sector 0 and each disc info 19 sectors after it, so slot 2 starts at sector
    // 39, byte 0x4E00.
    const auto slotInfo = [](std::uint64_t slot) { return std::uint64_t{1 + slot * 19} * 512; };
    const std::vector<unsigned char> goodBlockZero = blockZero(good);
    std::mt19937 random(4321);
    for (int round = 0; round < 100; ++round) {
        const std::string image = dir.path("d.img");
        std::filesystem::copy_file(good, image, std::filesystem::copy_options::overwrite_existing);
        // Flip bits of the free table, and in every third round bytes of a block table too.
        for (int flips = 1 + round % 3; flips > 0; --flips) {
            // 48 MiB make 24 blocks of 2 MiB, so the first 32-bit word of the table covers them
            // all.
            const std::uint64_t at = table + random() % 4;
            // The flip starts from the good byte, not from the image's current one. A second flip
            // in the same byte thus replaces the first instead of undoing it, and at least one bit
            // always differs.
            const auto byte = static_cast<unsigned char>(goodBlockZero[at] ^ (1u << (random() % 8)));
            writeBytes(image, at, {byte});
        }
        if (round % 3 == 0) {
            const auto slot = static_cast<std::uint32_t>(random() % games.size());
            // The block table follows the 0x100 bytes of disc header as big-endian 16-bit numbers,
            // so this hits one of the first four entries. A low byte names a block below 16,
            // perhaps another game's; a nonzero high byte gives at least 256, beyond the 24
            // blocks.
            writeBytes(image, slotInfo(slot) + 0x100 + random() % 8, {static_cast<unsigned char>(random() % 16)});
        }
        std::string why;
        auto partition = wbfs::Partition::open(
            platform::RawDevice::open(image, platform::RawDevice::Access::ReadWrite, &why), &why);
        ASSERT_TRUE(partition) << why;
        auto source = wbfs::openDiscImage(dir.path("new.iso"), &why);
        ASSERT_TRUE(source) << why;
        std::uint32_t slot = 0;
        wbfs::CommonKeys keys;
        auto plan = wbfs::planStorage(*source, wbfs::PartitionSelection::All, keys, &why);
        ASSERT_TRUE(plan) << why;
        if (!partition->addDisc(*source, *plan, nullptr, &slot, &why)) continue;
        const auto added = partition->readDisc(slot, &why);
        ASSERT_TRUE(added) << why;
        std::set<std::uint16_t> newBlocks;
        for (std::uint16_t b : added->blocks)
            if (b != 0) newBlocks.insert(b);
        const std::vector<unsigned char> now = blockZero(image);
        for (std::uint32_t other : partition->usedSlots()) {
            if (other == slot) continue;
            const auto entry = partition->readDisc(other, &why);
            ASSERT_TRUE(entry) << why;
            for (std::uint16_t b : entry->blocks) {
                EXPECT_TRUE(b == 0 || !newBlocks.count(b)) << "round " << round << ": block " << b << " has two owners";
            }
            // A game whose disc info the damage left alone reads as it was added.
            const std::uint64_t info = slotInfo(other);
            // The whole disc info is compared, block table included, because a game with a changed
            // table can no longer be expected to read as before. A random byte that equalled the
            // old one keeps its game in the test.
            if (std::equal(now.begin() + static_cast<std::ptrdiff_t>(info), now.begin() + static_cast<std::ptrdiff_t>(info + 19 * 512),
                           goodBlockZero.begin() + static_cast<std::ptrdiff_t>(info))) {
                EXPECT_TRUE(readsAs(*partition, *entry, discs[entry->id()])) << "round " << round << " " << entry->id();
            }
        }
    }
}

namespace {

// A disc image seen through random damage: bytes at chosen offsets read differently.
class DamagedDisc final : public wbfs::DiscReader {
public:
    // The base is only referenced and must outlive this object, while the patches are owned.
    DamagedDisc(wbfs::DiscReader& base, std::vector<std::pair<std::uint64_t, unsigned char>> patches)
        : base_(base), patches_(std::move(patches))
    {
    }
    std::uint64_t size() const override { return base_.size(); }
    bool read(std::uint64_t offset, void* data, std::size_t length) override
    {
        if (!base_.read(offset, data, length)) return false;
        // Patches go over the bytes after the base has read them, and a later patch wins at the
        // same offset. Subtracting only once at >= offset holds avoids overflow in offset +
        // length: a read of 0x10 bytes at 0x100 with a patch at 0x105 changes data[5].
        for (const auto& [at, byte] : patches_)
            if (at >= offset && at - offset < length) static_cast<unsigned char*>(data)[at - offset] = byte;
        return true;
    }
    const char* formatName() const override { return "damaged"; }

private:
    wbfs::DiscReader& base_;
    std::vector<std::pair<std::uint64_t, unsigned char>> patches_;
};

} // namespace

// The game is built once and never altered on disk; each round lays its patches over the reads in
// memory. Planning must then refuse with a reason or return ranges within the partition.
TEST(WbfsFuzz, DamagedPartitionWalksKeepThePartitionOrStayInsideIt)
{
    TempFolder dir;
    std::string why;
    ASSERT_TRUE(makeDecryptedGame(dir.path("game"), dir.path("g.iso"), "RZFW01", 2 * MiB, &why)) << why;
    const GameLayout l = readLayout(dir.path("g.iso"));
    auto base = wbfs::openDiscImage(dir.path("g.iso"), &why);
    ASSERT_TRUE(base) << why;
    // Where damage matters: the partition header, the boot block and apploader header, the
    // executable's header and the FST, as disc offsets.
    auto discOffset = [&l](std::uint64_t data) { return l.dataStart + data / 0x7C00 * 0x8000 + 0x400 + data % 0x7C00; };
    // Each 0x8000-byte cluster starts with 0x400 bytes of hashes, so data offset 0x2440 lies at
    // dataStart + 0x2840, and data offset 0x7C00 at dataStart + 0x8400, in the second cluster.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> spans = {{l.partition, 0x2C0},
                                                                   {discOffset(0), 0x440},
                                                                   {discOffset(0x2440), 0x20},
                                                                   {discOffset(l.fstOffset), l.fstSize}};
    std::mt19937 random(4321);
    wbfs::CommonKeys keys;
    for (int round = 0; round < 400; ++round) {
        std::vector<std::pair<std::uint64_t, unsigned char>> patches;
        for (int k = 0; k < 1 + round % 5; ++k) {
            // The span is drawn before the offset, so the 0x20 bytes of the apploader header are
            // hit as often as the much larger areas.
            const auto& span = spans[random() % spans.size()];
            patches.push_back({span.first + random() % span.second, static_cast<unsigned char>(random())});
        }
        DamagedDisc disc(*base, patches);
        auto plan = wbfs::planStorage(disc, wbfs::PartitionSelection::All, keys, &why);
        if (!plan) {
            EXPECT_FALSE(why.empty());
            continue;
        }
        // The limits come from the layout read before any damage, so a damaged size or offset
        // field cannot move them along with the plan. Empty ranges are allowed.
        for (const auto& r : plan->used) {
            EXPECT_LE(r.begin, r.end) << "round " << round;
            EXPECT_GE(r.begin, l.partition) << "round " << round;
            EXPECT_LE(r.end, l.dataStart + l.dataSize) << "round " << round;
        }
    }
}
