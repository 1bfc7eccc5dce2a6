// The two drive files of the application folder as Kestrom, wbfs_win and Vellard read them:
// Drives.txt, which attaches image files as drives ("letter: path" per line), and Letters.txt,
// which keeps the letters bound to block devices ("letter: identity", "gone SECONDS", "seen TAG").
//
// Input layout: the bytes up to the first NUL are Drives.txt, the rest is Letters.txt. The block
// devices come from an empty stand-in for /sys and /dev, so only the attached images make
// drives; the bindings are then brought up to date for a disk and a loop device as the drive
// list does it.
#include "fuzz/FuzzSupport.h"
#include "platform/DriveLetters.h"
#include "platform/Drives.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>

namespace {

// Every letter names at most one drive, and a block device never takes an image's letter.
void checkBindings(const std::vector<platform::LetterBinding>& bindings, const std::string& imageLetters)
{
    std::set<char> letters;
    for (const platform::LetterBinding& b : bindings) {
        if (b.letter < 'c' || b.letter > 'z' || !letters.insert(b.letter).second) __builtin_trap();
        if (imageLetters.find(b.letter) != std::string::npos) __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string& folder = fuzz::privateFolder();
    static const bool made = [&folder] {
        std::filesystem::create_directories(folder + "/app");
        std::filesystem::create_directories(folder + "/sys/block");
        std::filesystem::create_directories(folder + "/dev");
        return true;
    }();
    (void)made;
    platform::DriveSources sources;
    sources.appFolder = folder + "/app";
    sources.sysRoot = folder + "/sys";
    sources.devRoot = folder + "/dev";
    sources.nowSeconds = 1700000000;
    const auto* nul = static_cast<const std::uint8_t*>(std::memchr(data, 0, size));
    const std::size_t drivesBytes = nul ? static_cast<std::size_t>(nul - data) : size;
    fuzz::writeWholeFile(sources.appFolder + "/" + platform::kAttachedDrivesFile, data, drivesBytes);
    const std::size_t lettersFrom = nul ? drivesBytes + 1 : size;
    fuzz::writeWholeFile(sources.appFolder + "/" + platform::kLetterBindingsFile, data + lettersFrom,
                         size - lettersFrom);

    std::string imageLetters;
    for (const auto& [letter, path] : platform::readAttachedImages(sources.appFolder)) {
        if (letter < 'a' || letter > 'z' || path.empty()) __builtin_trap();
        imageLetters += letter;
    }
    const auto bindings = platform::readLetterBindings(sources.appFolder);
    const std::vector<platform::LetterRequest> present{{"usb-Disk_1234-0:0", false, "sdb:7:1"},
                                                       {"loop:/var/tmp/x.img", true, "loop0:3:1"}};
    checkBindings(platform::assignLetters(bindings, imageLetters, present, sources.nowSeconds), imageLetters);

    std::set<char> shown;
    for (const platform::DriveEntry& drive : platform::listDrives(sources)) {
        if (drive.letter < 'a' || drive.letter > 'z' || !shown.insert(drive.letter).second) __builtin_trap();
        (void)drive.entryText();
    }
    (void)platform::findDrive(sources, size > 0 ? static_cast<char>(data[0]) : 'c');
    return 0;
}
