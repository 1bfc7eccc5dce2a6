// The UnRAR library interface on archives made by the tests' own RAR writer: every kind it must
// read, the names and links it must refuse, passwords, and open errors (damaged volumes have a
// file of their own).
#include "ArchiveRun.h"

#include "testsupport/RarWriter.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using testsupport::RarEntry;
using testsupport::RarOptions;
using testsupport::writeRar;

namespace {

struct Kind {
    const char* label;
    int format;
    std::uint64_t volumeData;
    bool newNaming;
    const char* password;
    bool encryptHeaders;
};

std::string firstName(const Kind& k)
{
    return k.volumeData > 0 && k.newNaming ? "game.part1.rar" : "game.rar";
}

RarOptions optionsOf(const Kind& k)
{
    RarOptions o;
    o.format = k.format;
    o.volumeData = k.volumeData;
    o.newNaming = k.newNaming;
    o.password = k.password;
    o.encryptHeaders = k.encryptHeaders;
    o.kdfCount = 10;
    return o;
}

std::vector<RarEntry> gameEntries()
{
    return {RarEntry{"disc/game.iso", payload(300000, 1)}, RarEntry{"disc", {}, true},
            RarEntry{"readme.txt", payload(1000, 2)}};
}

} // namespace

// Every kind of archive the writer makes extracts to the same bytes, each entry once, and a
// multi-volume one tells its owner of every later volume it opens.
TEST(UnrarLibrary, ExtractsEveryKindByteForByte)
{
    const Kind kinds[] = {
        {"RAR4 single", 4, 0, true, "", false},
        {"RAR4 .partN", 4, 70000, true, "", false},
        {"RAR4 .rar/.r00", 4, 70000, false, "", false},
        {"RAR5 single", 5, 0, true, "", false},
        {"RAR5 .partN", 5, 70000, true, "", false},
        {"RAR5 .rar/.r00", 5, 70000, false, "", false},
        {"RAR3.x AES data", 4, 0, true, "secret", false},
        {"RAR3.x AES data+headers", 4, 0, true, "secret", true},
        {"RAR3.x AES multi", 4, 70000, true, "secret", true},
        {"RAR5 AES data", 5, 0, true, "secret", false},
        {"RAR5 AES data+headers", 5, 70000, true, "secret", true},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.label);
        testsupport::TempFolder folder;
        const std::string first = folder.path() + "/" + firstName(k);
        const std::vector<std::string> volumes = writeRar(first, gameEntries(), optionsOf(k));
        ASSERT_FALSE(volumes.empty());
        const std::string out = folder.path() + "/out";
        fs::create_directory(out);
        RunOptions run;
        run.destination = out;
        if (k.password[0] != '\0')
            run.password = k.password;
        const ArchiveRun result = runArchive(first, run);
        ASSERT_EQ(result.openResult, ERAR_SUCCESS);
        EXPECT_EQ(result.endResult, ERAR_END_ARCHIVE);
        ASSERT_EQ(result.entries.size(), 3u);
        for (const EntryResult& e : result.entries)
            EXPECT_EQ(e.result, ERAR_SUCCESS) << e.name;
        EXPECT_EQ(result.entries[0].size, 300000u);
        EXPECT_EQ(fileBytes(out + "/disc/game.iso"), payload(300000, 1));
        EXPECT_EQ(fileBytes(out + "/readme.txt"), payload(1000, 2));
        EXPECT_EQ(result.volumesOpened.size(), volumes.size() - 1);
        EXPECT_EQ(result.passwordAsks, 0);
    }
}

// Names that climb out of the target folder, absolute names and links are refused, and nothing
// appears outside the target folder; entries after them still come out.
TEST(UnrarLibrary, RefusesNamesAndLinksThatLeaveTheTarget)
{
    for (const int format : {4, 5}) {
        SCOPED_TRACE(format);
        testsupport::TempFolder folder;
        const std::string outside = folder.path() + "/a";
        fs::create_directories(outside + "/b/out");
        const std::string out = outside + "/b/out";
        RarOptions o;
        o.format = format;
        const std::string archive = folder.path() + "/bad.rar";
        writeRar(archive,
                 {RarEntry{"../../x.iso", payload(100, 4)}, RarEntry{"/tmp/kestrom-absolute-x", payload(100, 4)},
                  RarEntry{"sub/../../y.iso", payload(100, 4)}, RarEntry{"link", {'/', 'e', 't', 'c'}, false, true},
                  RarEntry{"link/passwd", payload(10, 4)}, RarEntry{"good.iso", payload(100, 5)}},
                 o);
        RunOptions run;
        run.destination = out;
        run.stopAtError = false;
        const ArchiveRun result = runArchive(archive, run);
        ASSERT_EQ(result.entries.size(), 6u);
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_EQ(result.entries[i].result, ERAR_ECREATE) << result.entries[i].name;
        EXPECT_EQ(result.entries[5].result, ERAR_SUCCESS);
        EXPECT_FALSE(fs::exists(outside + "/x.iso"));
        EXPECT_FALSE(fs::exists(folder.path() + "/x.iso"));
        EXPECT_FALSE(fs::exists("/tmp/kestrom-absolute-x"));
        EXPECT_FALSE(fs::exists(outside + "/y.iso"));
        EXPECT_FALSE(fs::is_symlink(out + "/link"));
        EXPECT_EQ(fileBytes(out + "/good.iso"), payload(100, 5));
    }
}

// Passwords: the right one in any spelling opens the archive; a wrong one is a bad password
// (RAR5's check value) or a CRC error (RAR 3.x, which has none); none at all asks the owner.
TEST(UnrarLibrary, PasswordsDecideAsTheRealLibraryReports)
{
    struct Case {
        const char* label;
        int format;
        bool encryptHeaders;
        const char* given;
        int entryResult;   // -1: the header itself fails
        int headerResult;
    };
    const char* password = "p w \"q\" $(x) ;|&` Grüße";
    const Case cases[] = {
        {"RAR3.x right", 4, false, password, ERAR_SUCCESS, ERAR_END_ARCHIVE},
        {"RAR3.x wrong", 4, false, "wrong", ERAR_BAD_DATA, ERAR_SUCCESS},
        {"RAR3.x headers right", 4, true, password, ERAR_SUCCESS, ERAR_END_ARCHIVE},
        {"RAR3.x headers wrong", 4, true, "wrong", -1, ERAR_BAD_PASSWORD},
        {"RAR5 right", 5, false, password, ERAR_SUCCESS, ERAR_END_ARCHIVE},
        {"RAR5 wrong", 5, false, "wrong", ERAR_BAD_PASSWORD, ERAR_SUCCESS},
        {"RAR5 headers right", 5, true, password, ERAR_SUCCESS, ERAR_END_ARCHIVE},
        {"RAR5 headers wrong", 5, true, "wrong", -1, ERAR_BAD_PASSWORD},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        testsupport::TempFolder folder;
        RarOptions o;
        o.format = c.format;
        o.password = password;
        o.encryptHeaders = c.encryptHeaders;
        o.kdfCount = 10;
        const std::string archive = folder.path() + "/locked.rar";
        writeRar(archive, {RarEntry{"game.iso", payload(5000, 6)}}, o);
        // Given through RARSetPassword, and as the answer to the password callback.
        for (const bool byCallback : {false, true}) {
            RunOptions run;
            run.destination = folder.path();
            (byCallback ? run.callbackPassword : run.password) = c.given;
            const ArchiveRun result = runArchive(archive, run);
            EXPECT_EQ(result.passwordAsks, byCallback ? 1 : 0);
            if (c.entryResult == -1) {
                EXPECT_TRUE(result.entries.empty());
                EXPECT_EQ(result.endResult, c.headerResult);
            } else {
                ASSERT_EQ(result.entries.size(), 1u);
                EXPECT_EQ(result.entries[0].result, c.entryResult);
                EXPECT_NE(result.entries[0].flags & RHDF_ENCRYPTED, 0u);
            }
            EXPECT_EQ(fs::exists(folder.path() + "/game.iso"), c.entryResult == ERAR_SUCCESS);
            fs::remove(folder.path() + "/game.iso");
        }
        // No password and no answer: the entry (or its header) is missing its password.
        const ArchiveRun none = runArchive(archive, RunOptions{RAR_EXTRACT, folder.path(), {}, {}, 0, true});
        EXPECT_EQ(none.passwordAsks, 1);
        if (c.encryptHeaders)
            EXPECT_EQ(none.endResult, ERAR_MISSING_PASSWORD);
        else
            EXPECT_EQ(none.entries.at(0).result, ERAR_MISSING_PASSWORD);
    }
}

// Files that are not archives, empty files and a folder are open errors; an archive of 1 000
// entries comes out whole.
TEST(UnrarLibrary, OpenErrorsAndManyEntries)
{
    testsupport::TempFolder folder;
    const std::string text = folder.path() + "/text.rar";
    std::ofstream(text) << "this is not an archive at all";
    std::ofstream(folder.path() + "/empty.rar");
    EXPECT_EQ(runArchive(text, {}).openResult, ERAR_BAD_ARCHIVE);
    EXPECT_EQ(runArchive(folder.path() + "/empty.rar", {}).openResult, ERAR_BAD_ARCHIVE);
    EXPECT_EQ(runArchive(folder.path() + "/none.rar", {}).openResult, ERAR_EOPEN);
    EXPECT_EQ(runArchive(folder.path(), {}).openResult, ERAR_EOPEN);

    std::vector<RarEntry> many;
    for (int i = 0; i < 1000; ++i)
        many.push_back(RarEntry{"f/" + std::to_string(i) + ".bin", payload(static_cast<std::size_t>(i), static_cast<unsigned>(i))});
    for (const int format : {4, 5}) {
        const std::string archive = folder.path() + "/many" + std::to_string(format) + ".rar";
        RarOptions o;
        o.format = format;
        writeRar(archive, many, o);
        const std::string out = folder.path() + "/out" + std::to_string(format);
        fs::create_directory(out);
        RunOptions run;
        run.destination = out;
        const ArchiveRun result = runArchive(archive, run);
        ASSERT_EQ(result.entries.size(), 1000u);
        EXPECT_EQ(result.endResult, ERAR_END_ARCHIVE);
        EXPECT_EQ(fileBytes(out + "/f/999.bin"), payload(999, 999));
    }
}
