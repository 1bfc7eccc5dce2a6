/*
 * Checks where settings and data are kept: beside the program, or in the user's XDG folders once
 * the application folder holds the kInstalledMarker file. Separate temporary folders play the home
 * and the application folder, and TemporaryHome steers the environment towards the first.
 * userFileToRead builds on the same choice but can fall back to a file beside the program.
 */
#include "platform/UserFolders.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>
#include <fstream>
#include <string>

#include <sys/stat.h>

using namespace platform;

namespace {

using testsupport::TempFolder;

// Points HOME and the XDG variables at folders below a temporary home for the life of the object.
class TemporaryHome {
public:
    explicit TemporaryHome(const std::string& home, bool setXdg)
    {
        // All three variables are saved before the first one changes, so the destructor can
        // restore the whole set.
        save("HOME");
        save("XDG_CONFIG_HOME");
        save("XDG_DATA_HOME");
        setenv("HOME", home.c_str(), 1);
        if (setXdg) {
            setenv("XDG_CONFIG_HOME", (home + "/cfg").c_str(), 1);
            setenv("XDG_DATA_HOME", (home + "/dat").c_str(), 1);
        } else {
            unsetenv("XDG_CONFIG_HOME");
            unsetenv("XDG_DATA_HOME");
        }
    }
    ~TemporaryHome()
    {
        for (const auto& [name, value] : saved_) {
            // An empty optional marks a variable that was not set; it is removed again, not set to
            // nothing.
            if (value) setenv(name, value->c_str(), 1);
            else unsetenv(name);
        }
    }

private:
    void save(const char* name)
    {
        const char* v = std::getenv(name);
        // The value is copied, because the text getenv points to may change with the next setenv.
        // The name is kept as a pointer, so it must be a literal or live as long.
        saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

void touch(const std::string& path)
{
    std::ofstream(path) << "x";
}

bool isFolder(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

TEST(UserFoldersTest, ABuildOrPortableCopyKeepsEverythingInTheApplicationFolder)
{
    TempFolder home, app;
    // The XDG variables are set on purpose, to show that a copy without the marker ignores them.
    TemporaryHome env(home.path(), true);
    EXPECT_FALSE(isInstalledCopy(app.path()));
    EXPECT_EQ(userFolder(UserFileKind::Settings, app.path()), app.path() + "/");
    // The result ends in one slash whether or not the given folder had one.
    EXPECT_EQ(userFolder(UserFileKind::Data, app.path() + "/"), app.path() + "/");
    EXPECT_FALSE(isFolder(home.path() + "/cfg"));
}

TEST(UserFoldersTest, AnInstalledCopyUsesTheXdgFoldersAndMakesThemPrivate)
{
    TempFolder home, app;
    touch(app.path() + "/" + kInstalledMarker);
    {
        TemporaryHome env(home.path(), true);
        EXPECT_TRUE(isInstalledCopy(app.path()));
        EXPECT_EQ(userFolder(UserFileKind::Settings, app.path()), home.path() + "/cfg/kestrom/");
        EXPECT_EQ(userFolder(UserFileKind::Data, app.path()), home.path() + "/dat/kestrom/");
        struct stat st {};
        // Nothing here made cfg or the folder below it, so finding it shows that userFolder did.
        ASSERT_EQ(stat((home.path() + "/cfg/kestrom").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    {
        // Unset (or relative) XDG variables fall back to the usual folders below the home.
        TemporaryHome env(home.path(), false);
        // TemporaryHome has already saved this variable, so the change is undone with the others.
        setenv("XDG_DATA_HOME", "relative/path", 1);
        EXPECT_EQ(userFolder(UserFileKind::Settings, app.path()), home.path() + "/.config/kestrom/");
        EXPECT_EQ(userFolder(UserFileKind::Data, app.path()), home.path() + "/.local/share/kestrom/");
    }
}

TEST(UserFoldersTest, AnOlderFileBesideTheProgramIsReadUntilTheUserHasOne)
{
    TempFolder home, app;
    touch(app.path() + "/" + kInstalledMarker);
    TemporaryHome env(home.path(), true);
    const std::string own = home.path() + "/cfg/kestrom/Kestrom.ini";
    // With no file in either place, the user's own path is the answer. A file beside the program
    // then wins until the user's own file exists.
    EXPECT_EQ(userFileToRead(UserFileKind::Settings, app.path(), "Kestrom.ini"), own);
    touch(app.path() + "/Kestrom.ini");
    EXPECT_EQ(userFileToRead(UserFileKind::Settings, app.path(), "Kestrom.ini"), app.path() + "/Kestrom.ini");
    // touch makes no folders, so it relies on the calls above having made cfg/kestrom.
    touch(own);
    EXPECT_EQ(userFileToRead(UserFileKind::Settings, app.path(), "Kestrom.ini"), own);
}
