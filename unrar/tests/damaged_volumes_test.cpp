// The UnRAR library interface on damaged multi-volume and single-volume archives made by the
// tests' own RAR writer.
#include "ArchiveRun.h"

#include "testsupport/RarWriter.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>

namespace fs = std::filesystem;
using testsupport::RarEntry;
using testsupport::RarOptions;
using testsupport::writeRar;

// Damage is a failure of the entry, never a success with wrong bytes: a cut volume, volumes in
// the wrong order (with and without volume numbers), a missing volume.
namespace {

enum class Damage { CutLast, CutSingle, SwapSecondThird, MissingSecond };

struct DamageCase {
    const char* name;
    int format;
    bool newNaming;
    bool volumeNumbers;
    Damage damage;
    int expected;  // -1: any failure
};

const std::vector<std::uint8_t>& damagedPayload()
{
    static const std::vector<std::uint8_t> bytes = payload(350000, 3);
    return bytes;
}

// Writes the case's archive into folder and damages it; the first volume's path, and the paths
// of the volumes as written.
std::string writeDamaged(const DamageCase& c, const std::string& folder, std::vector<std::string>& volumes)
{
    const bool single = c.damage == Damage::CutSingle;
    const std::string first = folder + (single || !c.newNaming ? "/game.rar" : "/game.part1.rar");
    RarOptions o;
    o.format = c.format;
    o.volumeData = single ? 0 : 100000;
    o.newNaming = c.newNaming;
    o.volumeNumbers = c.volumeNumbers;
    volumes = writeRar(first, {RarEntry{"game.iso", damagedPayload()}}, o);
    if (volumes.size() != (single ? 1u : 4u))
        return {};
    switch (c.damage) {
    case Damage::CutLast:
    case Damage::CutSingle:
        fs::resize_file(volumes.back(), fs::file_size(volumes.back()) - 5000);
        break;
    case Damage::SwapSecondThird:
        fs::rename(volumes[1], folder + "/swap");
        fs::rename(volumes[2], volumes[1]);
        fs::rename(folder + "/swap", volumes[2]);
        break;
    case Damage::MissingSecond:
        fs::remove(volumes[1]);
        break;
    }
    return first;
}

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class UnrarDamage : public testing::TestWithParam<DamageCase> {};

} // namespace

// The entry fails with the case's error; with "keep broken" what is kept is the true beginning of
// the file (volumes out of order keep whatever they gave), without it nothing is kept; the owner
// is told which volume is missing.
TEST_P(UnrarDamage, FailsTheEntry)
{
    const DamageCase& c = GetParam();
    testsupport::TempFolder folder;
    std::vector<std::string> volumes;
    const std::string first = writeDamaged(c, folder.path(), volumes);
    ASSERT_FALSE(first.empty());
    for (const bool keepBroken : {false, true}) {
        SCOPED_TRACE(keepBroken ? "keep broken" : "remove broken");
        const std::string out = folder.path() + (keepBroken ? "/kept" : "/out");
        fs::create_directory(out);
        RunOptions run;
        run.destination = out;
        run.opFlags = keepBroken ? ROADOF_KEEPBROKEN : 0;
        const ArchiveRun result = runArchive(first, run);
        ASSERT_EQ(result.entries.size(), 1u);
        if (c.expected >= 0)
            EXPECT_EQ(result.entries[0].result, c.expected);
        else
            EXPECT_NE(result.entries[0].result, ERAR_SUCCESS);
        const bool exists = fs::exists(out + "/game.iso");
        EXPECT_EQ(exists, keepBroken);
        if (exists && c.damage != Damage::SwapSecondThird) {
            const std::vector<std::uint8_t> kept = fileBytes(out + "/game.iso");
            ASSERT_LE(kept.size(), damagedPayload().size());
            EXPECT_TRUE(std::equal(kept.begin(), kept.end(), damagedPayload().begin()));
        }
    }
    if (c.damage == Damage::MissingSecond) {
        const ArchiveRun asked = runArchive(first, RunOptions{RAR_TEST, "", {}, {}, 0, true});
        ASSERT_EQ(asked.missingVolumes.size(), 1u);
        EXPECT_EQ(asked.missingVolumes[0], volumes[1]);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Volumes, UnrarDamage,
    testing::Values(DamageCase{"Rar4CutLastVolume", 4, true, true, Damage::CutLast, ERAR_BAD_DATA},
                    DamageCase{"Rar5CutLastVolume", 5, true, true, Damage::CutLast, ERAR_BAD_DATA},
                    DamageCase{"Rar4CutSingleVolume", 4, true, true, Damage::CutSingle, ERAR_BAD_DATA},
                    DamageCase{"Rar5CutSingleVolume", 5, true, true, Damage::CutSingle, ERAR_BAD_DATA},
                    DamageCase{"Rar4PartNWrongOrder", 4, true, true, Damage::SwapSecondThird, ERAR_BAD_ARCHIVE},
                    DamageCase{"Rar4R00WrongOrder", 4, false, true, Damage::SwapSecondThird, ERAR_BAD_ARCHIVE},
                    DamageCase{"Rar4WrongOrderNoVolumeNumbers", 4, true, false, Damage::SwapSecondThird, -1},
                    DamageCase{"Rar5WrongOrder", 5, true, true, Damage::SwapSecondThird, ERAR_BAD_ARCHIVE},
                    DamageCase{"Rar4MissingVolume", 4, false, true, Damage::MissingSecond, ERAR_EOPEN},
                    DamageCase{"Rar5MissingVolume", 5, true, true, Damage::MissingSecond, ERAR_EOPEN}),
    [](const testing::TestParamInfo<DamageCase>& test) { return std::string(test.param.name); });
