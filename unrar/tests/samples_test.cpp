// libarchive's own RAR test archives (compressed RAR 1.5-4.x and RAR 5.0, solid, multi-volume,
// encrypted), fetched from Debian's libarchive source package at test time. Every entry must
// come out with its size and CRC32 checked; the cases are skipped when the package cannot be
// fetched.
#include "ArchiveRun.h"

#include "platform/Process.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Decodes one uuencoded file.
bool uudecode(const std::string& from, const std::string& to)
{
    std::ifstream in(from);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    std::string line;
    bool started = false;
    while (std::getline(in, line)) {
        if (!started) {
            started = line.rfind("begin ", 0) == 0;
            continue;
        }
        if (line == "end" || line.empty())
            break;
        const int length = (line[0] - 32) & 63;
        std::string bytes;
        for (std::size_t i = 1; i + 3 < line.size() + 3 && static_cast<int>(bytes.size()) < length; i += 4) {
            int c[4];
            for (std::size_t k = 0; k < 4; ++k)
                c[k] = i + k < line.size() ? (line[i + k] - 32) & 63 : 0;
            bytes += static_cast<char>((c[0] << 2) | (c[1] >> 4));
            bytes += static_cast<char>(((c[1] & 15) << 4) | (c[2] >> 2));
            bytes += static_cast<char>(((c[2] & 3) << 6) | c[3]);
        }
        out.write(bytes.data(), std::min<std::streamsize>(length, static_cast<std::streamsize>(bytes.size())));
    }
    return started && static_cast<bool>(out);
}

// The folder of the decoded samples, fetched once into the build tree (as uuencoded files);
// empty when they cannot be had.
std::string samplesFolder()
{
    static const std::string folder = [] {
        const std::string cache = std::string(KESTROM_APP_DIR) + "/../libarchive-samples";
        platform::Process fetch;
        const std::string script = std::string(KESTROM_SOURCE_DIR) + "/unrar/tests/fetch-libarchive-samples";
        if (!fetch.start({script, cache}, false).ok() || !fetch.waitForEnd(300000) || fetch.exitStatus() != 0)
            return std::string();
        // Decoded into a folder of this test program's own, so that programs running at once
        // never read each other's half-written files.
        static testsupport::TempFolder own;
        const std::string decoded = own.path();
        for (const auto& entry : fs::directory_iterator(cache)) {
            const std::string name = entry.path().filename().string();
            if (name.size() > 3 && name.substr(name.size() - 3) == ".uu"
                && !uudecode(entry.path().string(), decoded + "/" + name.substr(0, name.size() - 3)))
                return std::string();
        }
        return decoded;
    }();
    return folder;
}

} // namespace

// Compressed archives of every kind libarchive's tests have: each entry comes out sound (links
// are never made and count as refused).
TEST(LibarchiveSamples, CompressedArchivesComeOutSound)
{
    const std::string samples = samplesFolder();
    if (samples.empty())
        GTEST_SKIP() << "libarchive's source package could not be fetched";
    struct Case {
        const char* file;
        std::size_t entries;
    };
    const Case cases[] = {
        {"test_read_format_rar.rar", 5},
        {"test_read_format_rar_compress_normal.rar", 0},
        {"test_read_format_rar_compress_best.rar", 0},
        {"test_read_format_rar_binary_data.rar", 0},
        {"test_read_format_rar_unicode.rar", 0},
        {"test_read_format_rar_windows.rar", 0},
        {"test_read_format_rar_filter.rar", 0},
        {"test_read_format_rar_multi_lzss_blocks.rar", 0},
        {"test_read_format_rar_multivolume.part0001.rar", 0},
        {"test_read_format_rar_ppmd_lzss_conversion.rar", 0},
        {"test_read_format_rar_subblock.rar", 0},
        {"test_read_format_rar5_compressed.rar", 0},
        {"test_read_format_rar5_multiple_files.rar", 0},
        {"test_read_format_rar5_multiple_files_solid.rar", 0},
        {"test_read_format_rar5_solid.rar", 0},
        {"test_read_format_rar5_stored.rar", 0},
        {"test_read_format_rar5_stored_manyfiles.rar", 0},
        {"test_read_format_rar5_win32.rar", 0},
        {"test_read_format_rar5_blake2.rar", 0},
        {"test_read_format_rar5_arm.rar", 0},
        {"test_read_format_rar5_multiarchive.part01.rar", 0},
        {"test_read_format_rar5_multiarchive_solid.part01.rar", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        testsupport::TempFolder out;
        RunOptions run;
        run.destination = out.path();
        run.stopAtError = false;
        const ArchiveRun result = runArchive(samples + "/" + c.file, run);
        ASSERT_EQ(result.openResult, ERAR_SUCCESS);
        EXPECT_EQ(result.endResult, ERAR_END_ARCHIVE);
        ASSERT_FALSE(result.entries.empty());
        if (c.entries > 0) {
            EXPECT_EQ(result.entries.size(), c.entries);
        }
        for (const EntryResult& e : result.entries) {
            if (e.result == ERAR_ECREATE && (e.attr & 0xF000) == 0xA000)
                continue;  // a link: never made
            EXPECT_EQ(e.result, ERAR_SUCCESS) << e.name;
            if ((e.flags & RHDF_DIRECTORY) == 0 && e.result == ERAR_SUCCESS) {
                EXPECT_EQ(fs::file_size(out.path() + "/" + e.name), e.size) << e.name;
            }
        }
    }
}

// Archives damaged on purpose (libarchive's fuzzing finds) never give an entry as sound that is
// not, and never crash.
TEST(LibarchiveSamples, DamagedArchivesFail)
{
    const std::string samples = samplesFolder();
    if (samples.empty())
        GTEST_SKIP() << "libarchive's source package could not be fetched";
    for (const char* file : {"test_read_format_rar_invalid1.rar", "test_read_format_rar5_truncated_huff.rar",
                             "test_read_format_rar5_leftshift1.rar", "test_read_format_rar5_distance_overflow.rar",
                             "test_read_format_rar5_window_buf_and_size_desync.rar",
                             "test_read_format_rar_ppmd_use_after_free.rar"}) {
        SCOPED_TRACE(file);
        testsupport::TempFolder out;
        RunOptions run;
        run.destination = out.path();
        const ArchiveRun result = runArchive(samples + "/" + file, run);
        bool anyFailure = result.openResult != ERAR_SUCCESS
                          || (result.endResult != ERAR_SUCCESS && result.endResult != ERAR_END_ARCHIVE);
        for (const EntryResult& e : result.entries)
            anyFailure = anyFailure || e.result != ERAR_SUCCESS;
        EXPECT_TRUE(anyFailure);
    }
}

// The encrypted samples (password "12345678"): RAR 3.x AES over compressed data, with headers
// plain, encrypted, or only some entries encrypted, come out sound with the right password; a
// wrong one is a CRC error of the entry or, for encrypted headers, a bad password.
TEST(LibarchiveSamples, EncryptedSamples)
{
    const std::string samples = samplesFolder();
    if (samples.empty())
        GTEST_SKIP() << "libarchive's source package could not be fetched";
    for (const char* file : {"test_read_format_rar_encryption_data.rar", "test_read_format_rar_encryption_header.rar",
                             "test_read_format_rar_encryption_partially.rar"}) {
        SCOPED_TRACE(file);
        const bool headers = std::string(file).find("header") != std::string::npos;
        testsupport::TempFolder out;
        RunOptions run;
        run.destination = out.path();
        run.password = "12345678";
        const ArchiveRun right = runArchive(samples + "/" + file, run);
        ASSERT_EQ(right.entries.size(), 2u);
        for (const EntryResult& e : right.entries)
            EXPECT_EQ(e.result, ERAR_SUCCESS) << e.name;
        const std::vector<std::uint8_t> foo = fileBytes(out.path() + "/foo.txt");
        EXPECT_EQ(std::string(foo.begin(), foo.end()), "data of foo.txt\n");

        run.password = "87654321";
        const ArchiveRun wrong = runArchive(samples + "/" + file, run);
        if (headers) {
            EXPECT_TRUE(wrong.entries.empty());
            EXPECT_EQ(wrong.endResult, ERAR_BAD_PASSWORD);
        } else {
            ASSERT_FALSE(wrong.entries.empty());
            EXPECT_EQ(wrong.entries.back().result, ERAR_BAD_DATA);
        }
    }
}
