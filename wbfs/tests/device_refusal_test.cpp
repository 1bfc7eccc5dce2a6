// wbfs_win writes nothing to a device the system uses: every writing command is refused with
// the one-line reason and a non-zero exit, by letter and by path.
#include "testsupport/Programs.h"
#include "testsupport/TempFolder.h"
#include "testsupport/WiiDisc.h"

#include "platform/DeviceUse.h"
#include "platform/Drives.h"
#include "testsupport/LoopDevices.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace testsupport;
using testsupport::LoopDevice;
using testsupport::Mount;

namespace {

std::string s(const QString& text) { return text.toStdString(); }
QString q(const std::string& text) { return QString::fromStdString(text); }

// An application folder with its own wbfs_win, so letters resolve through its Drives.txt and
// Letters.txt.
struct ToolFolder {
    TempFolder dir;
    std::string app = dir.path("app");
    ToolFolder()
    {
        std::filesystem::create_directory(app);
        std::filesystem::copy_file(builtTool().toStdString(), app + "/wbfs_win");
        std::filesystem::permissions(app + "/wbfs_win", std::filesystem::perms::owner_all);
    }
    std::string letterOf(const QString& device) const
    {
        for (const platform::DriveEntry& d : platform::listDrives(app))
            if (d.path == s(device)) return std::string(1, d.letter);
        return {};
    }
    RunResult run(const std::string& drive, std::vector<std::string> args) const
    {
        args.insert(args.begin(), {app + "/wbfs_win", drive});
        return runProgram(args);
    }
};

// Every writing command on drive is refused with exactly reason; the device keeps every byte.
void expectRefused(const ToolFolder& tool, const std::string& drive, const QString& device,
                   const std::string& reason, const std::string& disc)
{
    const QByteArray before = testsupport::firstBytes(device, 8 << 20);
    ASSERT_EQ(before.size(), 8 << 20);
    const std::vector<std::vector<std::string>> commands = {
        {"init"}, {"add", disc}, {"addall", disc}, {"remove", "RDEV01"}};
    for (const auto& command : commands) {
        const RunResult r = tool.run(drive, command);
        EXPECT_EQ(r.exitCode, 1) << drive << " " << command[0];
        EXPECT_EQ(r.output, reason + "\r\n") << drive << " " << command[0];
    }
    EXPECT_TRUE(testsupport::firstBytes(device, 8 << 20) == before) << drive;
}

} // namespace

TEST(LoopDeviceTool, WritesToAMountedDeviceOrTheDiskOfAMountedPartitionAreRefused)
{
    ToolFolder tool;
    const QString root = q(tool.dir.path()) + QLatin1Char('/');
    const std::string disc = tool.dir.path("disc.iso");
    makeDisc(disc, "RDEV01", "Device Test", 4 << 20, {{0x50000, 4096}});

    ASSERT_TRUE(testsupport::makeImage(root + "whole.img", 64 << 20));
    LoopDevice whole(root + "whole.img");
    if (!whole.ok()) GTEST_SKIP() << s(whole.why());
    ASSERT_TRUE(testsupport::makeExt4(whole.path(), QStringLiteral("DATA")));
    std::filesystem::create_directory(tool.dir.path("home"));
    Mount home(whole.path(), root + "home");
    ASSERT_TRUE(home.ok()) << s(home.why());

    // This machine's kernel lets the whole disk be written while a partition is mounted.
    ASSERT_TRUE(testsupport::makeImage(root + "parted.img", 64 << 20, 2048));
    LoopDevice parted(root + "parted.img", {false, true});
    ASSERT_TRUE(parted.ok()) << s(parted.why());
    const QString part = parted.partition(1);
    ASSERT_FALSE(part.isEmpty());
    ASSERT_TRUE(testsupport::makeExt4(part, QStringLiteral("PART")));
    std::filesystem::create_directory(tool.dir.path("part"));
    auto partMount = std::make_unique<Mount>(part, root + "part");
    ASSERT_TRUE(partMount->ok()) << s(partMount->why());

    const std::string wholeReason =
        s(whole.path()) + " is in use: mounted at " + tool.dir.path("home") + "; unmount it first";
    const std::string partedReason = s(parted.path()) + " is in use: " + s(part) + " is mounted at " +
                                     tool.dir.path("part") + "; unmount it first";
    expectRefused(tool, s(whole.path()), whole.path(), wholeReason, disc);
    expectRefused(tool, s(parted.path()), parted.path(), partedReason, disc);
    const std::string letter = tool.letterOf(parted.path());
    ASSERT_FALSE(letter.empty()) << "the partitioned loop device got no letter";
    expectRefused(tool, letter, parted.path(), partedReason, disc);
    // Reading is not refused: the tool says what it finds.
    EXPECT_NE(tool.run(letter, {"list"}).output.find("bad magic"), std::string::npos);

    // Unmounted, the same disk is formatted and written through the same letter.
    partMount.reset();
    EXPECT_EQ(platform::deviceInUseReason(s(parted.path())), "");
    EXPECT_EQ(tool.run(letter, {"init"}).exitCode, 0);
    EXPECT_EQ(tool.run(letter, {"add", disc}).exitCode, 0);
    EXPECT_EQ(tool.run(letter, {"list"}).output.substr(0, 6), "RDEV01");
    EXPECT_EQ(tool.run(letter, {"remove", "RDEV01"}).exitCode, 0);
    EXPECT_EQ(runWwt({"CHECK", "-q", "--part", s(parted.path())}).exitCode, 0);
}
