// A RAR archive (RAR 1.5-4.x or 5.0, one or more volumes, possibly encrypted) as the UnRAR
// library interface reads it: every header listed, then every entry tested and extracted into
// a private folder. Stored data is read by our own code; compressed data goes to libarchive.
//
// Input layout: byte 0 holds options (bit 0: the password "fuzz" is set before reading, else it
// is given only when asked for; bit 1: the volumes are named name.rar, name.r00, ... instead of
// name.part1.rar, ...; bit 2: keep broken files). The rest is the volumes, one after the other,
// each ending at the marker "KVOL" (the last one at the end of the input); at most 4 volumes.
// A volume that is asked for but not there is refused, as a user would cancel the question.
//
// Debian's unar, the second decompressor where libarchive fails, is a program of its own: it
// is kept out of reach here (PATH holds no programs), so what is fuzzed is our reading.
#include "fuzz/FuzzSupport.h"
#include "unrar/unrar.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kMaxInput = 1u << 20;
constexpr std::size_t kMaxVolumes = 4;
constexpr char kPassword[] = "fuzz";
constexpr char kMarker[] = "KVOL";

std::string volumePath(const std::string& folder, bool oldNaming, std::size_t index)
{
    if (!oldNaming) return folder + "/fuzz.part" + std::to_string(index + 1) + ".rar";
    if (index == 0) return folder + "/fuzz.rar";
    char ext[8];
    std::snprintf(ext, sizeof ext, ".r%02zu", index - 1);
    return folder + "/fuzz" + ext;
}

int answer(unsigned int message, LPARAM, LPARAM p1, LPARAM p2)
{
    switch (message) {
    case UCM_CHANGEVOLUME:
        return p2 == RAR_VOL_ASK ? -1 : 1;
    case UCM_NEEDPASSWORD:
        std::snprintf(reinterpret_cast<char*>(p1), static_cast<std::size_t>(p2), "%s", kPassword);
        return 1;
    default:
        return 1;
    }
}

// Opens the archive and hands every entry to operation; at most 64 entries.
void runArchive(const std::string& path, unsigned openMode, int operation, unsigned char options,
                const std::string& destination)
{
    std::string name = path;
    RAROpenArchiveDataEx open{};
    open.ArcName = name.data();
    open.OpenMode = openMode;
    open.OpFlags = (options & 4) != 0 ? ROADOF_KEEPBROKEN : 0;
    open.Callback = answer;
    void* handle = RAROpenArchiveEx(&open);
    if (handle == nullptr) return;
    if ((options & 1) != 0) RARSetPassword(handle, const_cast<char*>(kPassword));
    auto header = std::make_unique<RARHeaderDataEx>();
    std::string dest = destination;
    for (int i = 0; i < 64 && RARReadHeaderEx(handle, header.get()) == ERAR_SUCCESS; ++i) {
        if (std::memchr(header->FileName, 0, sizeof header->FileName) == nullptr) __builtin_trap();
        RARProcessFile(handle, operation, dest.empty() ? nullptr : dest.data(), nullptr);
    }
    RARCloseArchive(handle);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > kMaxInput) return 0;
    static const bool pathSet = [] { return ::setenv("PATH", fuzz::privateFolder().c_str(), 1) == 0; }();
    (void)pathSet;
    const unsigned char options = data[0];
    const bool oldNaming = (options & 2) != 0;
    const std::string folder = fuzz::privateFolder() + "/rar";
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    std::filesystem::create_directories(folder + "/out", ec);

    const std::uint8_t* at = data + 1;
    const std::uint8_t* end = data + size;
    for (std::size_t v = 0; v < kMaxVolumes && at <= end; ++v) {
        const std::uint8_t* next = v + 1 < kMaxVolumes
                                       ? static_cast<const std::uint8_t*>(::memmem(at, static_cast<std::size_t>(end - at), kMarker, 4))
                                       : nullptr;
        const std::uint8_t* stop = next != nullptr ? next : end;
        fuzz::writeWholeFile(volumePath(folder, oldNaming, v), at, static_cast<std::size_t>(stop - at));
        if (next == nullptr) break;
        at = next + 4;
    }

    const std::string first = volumePath(folder, oldNaming, 0);
    runArchive(first, RAR_OM_LIST_INCSPLIT, RAR_SKIP, options, "");
    runArchive(first, RAR_OM_EXTRACT, RAR_TEST, options, "");
    runArchive(first, RAR_OM_EXTRACT, RAR_EXTRACT, options, folder + "/out");
    // Nothing is written outside the target folder: the volumes and out/ are all there is.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name != "out" && name.rfind("fuzz.", 0) != 0) __builtin_trap();
    }
    return 0;
}
