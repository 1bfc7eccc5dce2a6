// The order in which add, remove, format and check repair write: every state a crash can leave
// on the medium (see forEachCrashState) must open, and its check may find nothing worse than
// leaked blocks or what was wrong before; every game listed reads back as it was added, and the
// games the operation does not touch are all there.
#include "wbfs/tests/RecordingDevice.h"

#include "testsupport/TempFolder.h"
#include "testsupport/WiiDisc.h"

#include "wbfs/DiscReader.h"
#include "wbfs/Partition.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <set>

using namespace wbfs;
using namespace testsupport;
using namespace wbfs::test;

namespace {

constexpr std::uint64_t MiB = 1024 * 1024;
// Writes per run between flushes at which the replay of a longer run crashes.
constexpr std::size_t kSampledWrites = 16;

class MemoryDisc final : public DiscReader {
public:
    explicit MemoryDisc(const std::vector<unsigned char>& bytes) : bytes_(bytes) {}
    std::uint64_t size() const override { return bytes_.size(); }
    bool read(std::uint64_t offset, void* data, std::size_t length) override
    {
        if (offset > bytes_.size() || length > bytes_.size() - offset) return false;
        std::memcpy(data, bytes_.data() + offset, length);
        return true;
    }
    const char* formatName() const override { return "ISO"; }

private:
    const std::vector<unsigned char>& bytes_;
};

// A drive in memory and the discs made for it, by ID.
struct Drive {
    TempFolder dir;
    std::vector<unsigned char> bytes = std::vector<unsigned char>(64 * MiB, 0);
    std::map<std::string, std::vector<unsigned char>> discs;

    std::unique_ptr<Partition> open()
    {
        std::string why;
        auto p = Partition::open(std::make_unique<MemoryDevice>(bytes), &why);
        EXPECT_TRUE(p) << why;
        return p;
    }
    // Formats the first size bytes (all of them when 0).
    void format(std::uint64_t size = 0)
    {
        std::vector<unsigned char> part(size ? size : bytes.size(), 0);
        MemoryDevice device(part);
        ASSERT_TRUE(Partition::format(device, nullptr));
        std::copy(part.begin(), part.end(), bytes.begin());
    }
    const std::vector<unsigned char>& disc(const std::string& id, std::uint64_t size,
                                           const std::vector<std::pair<std::uint64_t, std::uint64_t>>& fill)
    {
        if (!discs.count(id))
            discs[id] = makeDisc(dir.path(id + ".iso"), id, "Game " + id, size, fill, static_cast<unsigned>(discs.size() + 1));
        return discs[id];
    }
    bool add(Partition& p, const std::string& id, std::string* error)
    {
        const std::vector<unsigned char>& bytesOfDisc = discs.at(id);
        MemoryDisc source(bytesOfDisc);
        StoragePlan plan;
        plan.probed.push_back({0, bytesOfDisc.size()});
        return p.addDisc(source, plan, nullptr, nullptr, error);
    }
    void add(const std::string& id) { ASSERT_TRUE(add(*open(), id, nullptr)) << id; }
    void remove(const std::string& id) { ASSERT_TRUE(open()->removeDisc(id, nullptr)) << id; }
    // Marks the game's first stored block free, or else (no game) leaks the last block but one
    // (a leaked last block is what old writers leave, and the check only notes it).
    void damageTable(const std::string& id)
    {
        auto p = open();
        const Geometry& g = p->geometry();
        std::uint32_t block = g.blockCount - 2;
        if (!id.empty()) block = p->readDisc(*p->findDisc(id, nullptr), nullptr)->blocks[0];
        std::vector<unsigned char> table(bytes.begin() + static_cast<std::ptrdiff_t>(g.freeTableOffset()),
                                         bytes.begin() + static_cast<std::ptrdiff_t>(g.freeTableOffset() + g.freeTableSize));
        FreeTable free = FreeTable::decode(g, table.data());
        free.setFree(block, !id.empty());
        const std::vector<unsigned char> encoded = free.encode();
        std::copy(encoded.begin(), encoded.end(), bytes.begin() + static_cast<std::ptrdiff_t>(g.freeTableOffset()));
    }
};

// The operation under test, run on the recording device.
using Operation = std::function<bool(Drive&, std::unique_ptr<platform::BlockDevice>, std::string*)>;

Operation addOf(const std::string& id)
{
    return [id](Drive& d, std::unique_ptr<platform::BlockDevice> device, std::string* error) {
        auto p = Partition::open(std::move(device), error);
        return p && d.add(*p, id, error);
    };
}

Operation removeOf(const std::string& id)
{
    return [id](Drive&, std::unique_ptr<platform::BlockDevice> device, std::string* error) {
        auto p = Partition::open(std::move(device), error);
        return p && p->removeDisc(id, error);
    };
}

bool formatAll(Drive&, std::unique_ptr<platform::BlockDevice> device, std::string* error)
{
    return Partition::format(*device, error);
}

bool repairTable(Drive&, std::unique_ptr<platform::BlockDevice> device, std::string* error)
{
    auto p = Partition::open(std::move(device), error);
    return p && p->repair(error);
}

// What a state of the medium must hold.
struct Expected {
    std::set<std::string> games;          // listed in every state, intact
    std::set<std::string> errorsAllowed;  // the check's errors before the operation
    bool mayBeBlank = false;              // no WBFS magic at all (a format under way)
};

bool readsAs(Partition& p, const DiscEntry& entry, const std::vector<unsigned char>& disc)
{
    std::vector<unsigned char> stored(disc.size());
    return p.openDisc(entry)->read(0, stored.data(), stored.size()) && stored == disc;
}

// What is wrong with the medium; empty when nothing is. *listed gets the games it holds.
std::string problemsOf(Drive& d, std::unique_ptr<platform::BlockDevice> device, const Expected& expected,
                       std::set<std::string>* listed = nullptr)
{
    std::string why;
    auto p = Partition::open(std::move(device), &why);
    if (!p) return expected.mayBeBlank && why == "bad magic: not a WBFS partition" ? "" : "it does not open: " + why;
    std::string problems;
    for (const std::string& error : p->check().errors)
        if (error.find(" is leaked") == std::string::npos && !expected.errorsAllowed.count(error))
            problems += error + "; ";
    std::set<std::string> games;
    for (const std::uint32_t slot : p->usedSlots()) {
        const auto entry = p->readDisc(slot, &why);
        const auto disc = entry ? d.discs.find(entry->id()) : d.discs.end();
        if (disc == d.discs.end()) {
            problems += "slot " + std::to_string(slot) + " holds no game that was added; ";
            continue;
        }
        games.insert(disc->first);
        if (!readsAs(*p, *entry, disc->second)) problems += "game " + disc->first + " does not read back as added; ";
    }
    for (const std::string& id : expected.games)
        if (!games.count(id)) problems += "game " + id + " is gone; ";
    if (listed) *listed = games;
    return problems;
}

struct Case {
    const char* name;
    std::function<void(Drive&)> setUp;
    Operation operation;
    std::set<std::string> kept;  // games the operation leaves alone
    std::set<std::string> after; // the games once it is done
    std::size_t leakedAfter = 0; // blocks still leaked then (an add leaves a leak as it finds it)
    bool mayBeBlank = false;
};

struct Recorded {
    std::vector<unsigned char> before;
    std::vector<DeviceOp> log;
    Expected expected;
};

// Sets the case up, records its operation and checks the finished result.
Recorded record(Drive& d, const Case& c)
{
    Recorded r;
    c.setUp(d);
    r.before = d.bytes;
    r.expected.games = c.kept;
    r.expected.mayBeBlank = c.mayBeBlank;
    std::string why;
    if (auto p = d.open())
        for (const std::string& error : p->check().errors) r.expected.errorsAllowed.insert(error);
    EXPECT_TRUE(c.operation(d, std::make_unique<RecordingDevice>(d.bytes, r.log), &why)) << c.name << ": " << why;
    std::set<std::string> listed;
    EXPECT_EQ(problemsOf(d, std::make_unique<MemoryDevice>(d.bytes), {c.after, {}, false}, &listed), "") << c.name;
    EXPECT_EQ(listed, c.after) << c.name;
    if (auto p = d.open()) {
        EXPECT_EQ(p->check().errors.size(), c.leakedAfter) << c.name;
    }
    return r;
}

// Replays the log and returns the crash states with problems, one line each.
std::string crashProblems(Drive& d, const Recorded& r, std::size_t* states)
{
    std::string found;
    forEachCrashState(r.before, r.log, kSampledWrites,
                      [&](const std::string& label, std::unique_ptr<platform::BlockDevice> device) {
                          ++*states;
                          const std::string problems = problemsOf(d, std::move(device), r.expected);
                          if (!problems.empty()) found += "crash with " + label + ": " + problems + "\n";
                      });
    return found;
}

const std::vector<std::pair<std::uint64_t, std::uint64_t>> kWhole4{{0x100, 4 * MiB}};
const std::vector<std::pair<std::uint64_t, std::uint64_t>> kWhole6{{0x100, 6 * MiB}};
// 15 blocks of data in two stretches, with blocks of zeros that are left out between them.
const std::vector<std::pair<std::uint64_t, std::uint64_t>> kWithHole{{0x100, 20 * MiB}, {30 * MiB, 10 * MiB}};

void twoGames(Drive& d)
{
    d.format();
    d.disc("RWOA01", 6 * MiB, kWhole6);
    d.disc("RWOB01", 4 * MiB, kWhole4);
    d.add("RWOA01");
    d.add("RWOB01");
}

const std::vector<Case>& cases()
{
    static const std::vector<Case> all{
        {"add into the slot of a removed game, over its blocks",
         [](Drive& d) {
             twoGames(d);
             d.remove("RWOB01");
             d.disc("RWOC01", 40 * MiB, kWithHole);
         },
         addOf("RWOC01"), {"RWOA01"}, {"RWOA01", "RWOC01"}},
        {"add over a free table that marks a game's block free and leaks another",
         [](Drive& d) {
             twoGames(d);
             d.damageTable("RWOA01");
             d.damageTable("");
             d.disc("RWOD01", 6 * MiB, kWhole6);
         },
         addOf("RWOD01"), {"RWOA01", "RWOB01"}, {"RWOA01", "RWOB01", "RWOD01"}, 1},
        {"remove", twoGames, removeOf("RWOB01"), {"RWOA01"}, {"RWOA01"}},
        {"format over a smaller partition with games",
         [](Drive& d) {
             d.format(40 * MiB);
             d.disc("RWOA01", 6 * MiB, kWhole6);
             d.add("RWOA01");
         },
         formatAll, {}, {}, 0, true},
        {"check repair of a table that marks a game's block free and leaks another",
         [](Drive& d) {
             twoGames(d);
             d.damageTable("RWOB01");
             d.damageTable("");
         },
         repairTable, {"RWOA01", "RWOB01"}, {"RWOA01", "RWOB01"}},
    };
    return all;
}

} // namespace

TEST(WbfsWriteOrder, NoCrashLeavesWorseThanLeakedBlocks)
{
    for (const Case& c : cases()) {
        Drive d;
        const Recorded r = record(d, c);
        std::size_t states = 0;
        EXPECT_EQ(crashProblems(d, r, &states), "") << c.name;
        EXPECT_GT(states, 2u) << c.name;
    }
}

// The replay itself: the same add with its flushes left out lets the slot byte reach the
// medium before the data and the disc info, and the replay must see it.
TEST(WbfsWriteOrder, TheReplayFindsAnAddWithoutItsFlushes)
{
    Drive d;
    Recorded r = record(d, cases().front());
    std::erase_if(r.log, [](const DeviceOp& op) { return op.flush; });
    std::size_t states = 0;
    const std::string found = crashProblems(d, r, &states);
    EXPECT_NE(found.find(" alone of the "), std::string::npos) << found;
}
