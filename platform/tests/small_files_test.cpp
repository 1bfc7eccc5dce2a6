/*
 * Puts the usual kinds of directory entry into a temporary folder and checks which of them
 * readSmallFile reads and isReplaceableFile accepts. Both give a reason through an optional string
 * when they refuse.
 */
#include "platform/SmallFiles.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

TEST(SmallFilesTest, OnlyPlainFilesAreReadOrReplaced)
{
    testsupport::TempFolder dir;
    const std::string d = dir.path() + "/";
    std::ofstream(d + "plain") << "hello";
    // Opening a named pipe for reading normally waits for a writer, so careless reading would hang
    // this test.
    ASSERT_EQ(::mkfifo((d + "pipe").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir((d + "folder").c_str(), 0700), 0);
    // A relative link target is resolved from the link's own folder, so no full path is needed.
    ASSERT_EQ(::symlink("plain", (d + "to-plain").c_str()), 0);
    ASSERT_EQ(::symlink("pipe", (d + "to-pipe").c_str()), 0);
    ASSERT_EQ(::symlink("/dev/null", (d + "to-device").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", (d + "dangling").c_str()), 0);

    // Only the absent file gets two different answers: there is nothing to read, but a new file
    // may take its place. A dangling link is refused for both.
    const struct {
        const char* name;
        bool readable, replaceable;
        const char* why;
    } cases[] = {
        {"plain", true, true, ""},
        {"to-plain", true, true, ""},
        {"absent", false, true, "No such file"},
        {"pipe", false, false, "named pipe"},
        {"to-pipe", false, false, "named pipe"},
        {"to-device", false, false, "a device"},
        {"folder", false, false, "a folder"},
        {"dangling", false, false, "link to nothing"},
    };
    for (const auto& c : cases) {
        std::string why;
        const auto data = readSmallFile(d + c.name, 1024, &why);
        EXPECT_EQ(data.has_value(), c.readable) << c.name;
        if (data) {
            EXPECT_EQ(*data, "hello") << c.name;
        }
        std::string refusal;
        EXPECT_EQ(isReplaceableFile(d + c.name, &refusal), c.replaceable) << c.name;
        if (!c.readable) {
            EXPECT_NE((why + refusal).find(c.why), std::string::npos) << c.name << ": " << why << " / " << refusal;
        }
    }

    // A file beyond the bound is not read at all.
    std::string why;
    // The text has 5 bytes, so a bound of 4 refuses it and a bound of 5, which is included, lets
    // it through.
    EXPECT_FALSE(readSmallFile(d + "plain", 4, &why));
    EXPECT_NE(why.find("too large"), std::string::npos);
    EXPECT_TRUE(readSmallFile(d + "plain", 5));
}
