/*
 * Checks the path helpers against the real file system, with real folders, links and environment
 * variables. The shortPath cases build files in a TempFolder, usually point XDG_RUNTIME_DIR at a
 * folder inside it, and follow the returned link back to its target. The environment belongs to
 * the whole process, so EnvVar puts the old value back at the end of its scope and later tests are
 * not affected.
 */
#include "platform/Paths.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

namespace {

using testsupport::TempFolder;

void writeFile(const std::string& path, const std::string& text)
{
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the function returns.
    std::ofstream(path) << text;
}

std::string readFile(const std::string& path)
{
    // A file that cannot be opened reads as an empty string, since the stream is at its end from
    // the start.
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string realPath(const std::string& path)
{
    // With a caller's buffer, realpath needs room for PATH_MAX bytes. A path that does not resolve
    // comes back as an empty string.
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

// Sets an environment variable for the life of the object.
class EnvVar {
public:
    EnvVar(const char* name, const std::string& value) : name_(name)
    {
        // The old value is copied before setenv runs, because setenv may overwrite the text getenv
        // points to. had_ tells a variable that was set to nothing from one that was not set.
        if (const char* old = std::getenv(name)) old_ = old, had_ = true;
        setenv(name, value.c_str(), 1);
    }
    ~EnvVar()
    {
        if (had_) setenv(name_, old_.c_str(), 1);
        else unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; string literals do.
    const char* name_;
    std::string old_;
    bool had_ = false;
};

} // namespace

TEST(PathsTest, ApplicationFolderHoldsTheRunningProgram)
{
    const std::string folder = applicationFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    // Both sides are resolved first, so a link on the way to the program does not matter. The test
    // program has to be named platform_tests.
    EXPECT_EQ(realPath(folder + "platform_tests"), realPath("/proc/self/exe"));
}

TEST(PathsTest, TempPathHonoursTmpdirAndEndsInSlash)
{
    {
        // The three cases cover a missing slash that is added, a slash that is not doubled, and an
        // empty value that falls back to /tmp/.
        EnvVar tmp("TMPDIR", "/var/tmp");
        EXPECT_EQ(tempPath(), "/var/tmp/");
    }
    {
        EnvVar tmp("TMPDIR", "/scratch/");
        EXPECT_EQ(tempPath(), "/scratch/");
    }
    {
        EnvVar tmp("TMPDIR", "");
        EXPECT_EQ(tempPath(), "/tmp/");
    }
}

TEST(ShortPathTest, PathsWithBlanksGetAStableLinkToTheSameFile)
{
    TempFolder dir;
    EnvVar run("XDG_RUNTIME_DIR", dir.path() + "/run");
    ASSERT_EQ(mkdir((dir.path() + "/run").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((dir.path() + "/My Games").c_str(), 0755), 0);
    // The two names share their folder, their first words and their extension, so links built from
    // too little of the path would collide.
    const std::string a = dir.path() + "/My Games/Super Mario Galaxy.iso";
    const std::string b = dir.path() + "/My Games/Super Mario Galaxy 2.iso";
    writeFile(a, "first");
    writeFile(b, "second");

    const std::string sa = shortPath(a);
    const std::string sb = shortPath(b);
    ASSERT_FALSE(sa.empty());
    ASSERT_FALSE(sb.empty());
    EXPECT_EQ(sa.find(' '), std::string::npos) << sa;
    EXPECT_EQ(sb.find(' '), std::string::npos) << sb;
    EXPECT_NE(sa, sb);
    EXPECT_EQ(readFile(sa), "first");
    EXPECT_EQ(readFile(sb), "second");
    EXPECT_EQ(realPath(sa), realPath(a));
    EXPECT_EQ(sa, shortPath(a)) << "the same target keeps its link";
    // The extension stays, for tools that judge a file by it.
    EXPECT_EQ(sa.substr(sa.size() - 4), ".iso");

    // The links live in a folder nobody else can enter.
    struct stat st {};
    // lstat looks at the link's folder itself; stat would follow it if it were a symbolic link.
    // The mask keeps the permission bits and drops the file type.
    ASSERT_EQ(lstat(sa.substr(0, sa.find_last_of('/')).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A folder with a blank, and a name with a quote.
    const std::string folder = shortPath(dir.path() + "/My Games");
    EXPECT_EQ(folder.find(' '), std::string::npos);
    EXPECT_EQ(realPath(folder), realPath(dir.path() + "/My Games"));
    // This name has quotes but no blank, so it is the quotes alone that call for a link.
    const std::string quoted = dir.path() + "/say\"hi\".iso";
    writeFile(quoted, "q");
    const std::string sq = shortPath(quoted);
    EXPECT_EQ(sq.find('"'), std::string::npos);
    EXPECT_EQ(readFile(sq), "q");
}

TEST(ShortPathTest, PlainPathsStayAndMissingFilesGiveNothing)
{
    TempFolder dir;
    const std::string plain = dir.path() + "/game.iso";
    writeFile(plain, "x");
    EXPECT_EQ(shortPath(plain), plain);
    // A missing file gives an empty string even when its path is plain and would need no link.
    EXPECT_EQ(shortPath(dir.path() + "/missing.iso"), "");
    EXPECT_EQ(shortPath(dir.path() + "/with blank/missing.iso"), "");
    EXPECT_EQ(shortPath(""), "");
}

TEST(ShortPathTest, ALinkTakenByAnotherTargetIsNotReused)
{
    TempFolder dir;
    EnvVar run("XDG_RUNTIME_DIR", dir.path() + "/run");
    ASSERT_EQ(mkdir((dir.path() + "/run").c_str(), 0700), 0);
    const std::string a = dir.path() + "/a b.iso";
    const std::string other = dir.path() + "/other.iso";
    writeFile(a, "mine");
    writeFile(other, "not mine");
    // With nothing changed, a second call would return this same link, so the different result
    // below comes from the swapped target.
    const std::string link = shortPath(a);
    ASSERT_FALSE(link.empty());
    // Something else now sits under that link's name.
    ASSERT_EQ(unlink(link.c_str()), 0);
    ASSERT_EQ(symlink(other.c_str(), link.c_str()), 0);
    const std::string again = shortPath(a);
    EXPECT_NE(again, link);
    EXPECT_EQ(readFile(again), "mine");
}

TEST(ShortPathTest, AnUnsafeLinkFolderIsNotUsed)
{
    TempFolder dir;
    const std::string run = dir.path() + "/run";
    ASSERT_EQ(mkdir(run.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((run + "/kestrom-links").c_str(), 0777), 0);
    // mkdir's mode is cut down by the umask: 0777 under a umask of 022 becomes 0755. chmod is not,
    // so this makes the folder writable for everyone.
    ASSERT_EQ(chmod((run + "/kestrom-links").c_str(), 0777), 0);
    EnvVar xdg("XDG_RUNTIME_DIR", run);
    EnvVar tmp("TMPDIR", dir.path() + "/tmp");
    ASSERT_EQ(mkdir((dir.path() + "/tmp").c_str(), 0755), 0);
    const std::string a = dir.path() + "/a b.iso";
    writeFile(a, "x");
    const std::string link = shortPath(a);
    ASSERT_FALSE(link.empty());
    // rfind with position 0 can only match at the start, so this is a test for a prefix. The link
    // must lie below TMPDIR, and the rest of the folder's name is left open.
    EXPECT_EQ(link.rfind(dir.path() + "/tmp/kestrom-links-", 0), 0u) << link;
}

TEST(RelativePathTest, BelowAboveAndElsewhere)
{
    TempFolder dir;
    const std::string app = dir.path() + "/app/";
    ASSERT_EQ(mkdir(app.c_str(), 0755), 0);
    struct Case {
        std::string base;
        std::string target;
        std::string expected;
    };
    // From app/deep/er/ to x/y the way leads up out of er, deep and app, hence three "../" before
    // x/y. The folder deep/er is never made, so the base need not exist. A slash at the end of the
    // target is kept, and a relative target comes back unchanged.
    const Case cases[] = {
        {app, app + "Covers", "./Covers"},
        {app, app + "Covers/3D/", "./Covers/3D/"},
        {app, dir.path() + "/Covers", "../Covers"},
        {app + "deep/er/", dir.path() + "/x/y", "../../../x/y"},
        {app, dir.path() + "/app", "."},
        {app, "", ""},
        {app, "Covers", "Covers"},
        // /proc is a file system of its own.
        {app, "/proc/self", "/proc/self"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(relativePath(c.base, c.target), c.expected);
    }
    // The target need not exist to be placed on a file system.
    EXPECT_TRUE(isSameRoot(app, app + "not/there/yet"));
    EXPECT_FALSE(isSameRoot(app, "/proc/self"));
    EXPECT_FALSE(isSameRoot(app, ""));
}

TEST(FreeSpaceTest, BytesAvailableOrZero)
{
    TempFolder dir;
    const double free = freeSpace(dir.path());
    EXPECT_GT(free, 0.0);
    // Blanks around the path and a slash at its end are accepted; a path of blanks only counts as
    // no path and gives 0.
    EXPECT_GT(freeSpace("  " + dir.path() + "/  "), 0.0);
    EXPECT_EQ(freeSpace(dir.path() + "/missing/folder"), 0.0);
    EXPECT_EQ(freeSpace("   "), 0.0);
}
