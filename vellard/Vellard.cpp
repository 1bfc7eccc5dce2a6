// The one export of Vellard.so.
#include "vellard/Vellard.h"

#include "platform/Drives.h"
#include "vellard/DiscCopy.h"

#include <cctype>
#include <dlfcn.h>
#include <filesystem>

namespace {

// The folder that holds this library: its Drives.txt is the one Kestrom and wbfs_win read, so
// all three agree on the letters.
std::string libraryFolder()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&Vellard), &info) == 0 || info.dli_fname == nullptr)
        return {};
    std::error_code ec;
    const std::filesystem::path file = std::filesystem::canonical(info.dli_fname, ec);
    return ec ? std::string() : file.parent_path().string();
}

} // namespace

extern "C" __attribute__((visibility("default"))) int32_t
Vellard(VellardCallbackVariable* callback, const char* drive, const char* image)
{
    if (drive == nullptr || image == nullptr || drive[0] == '\0')
        return 0;
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(drive[0])));
    const auto entry = platform::findDrive(libraryFolder(), letter);
    if (!entry || entry->type != platform::DriveType::Optical)
        return 0;
    vellard::copyDisc(callback, entry->path, image);
    return 0;
}
