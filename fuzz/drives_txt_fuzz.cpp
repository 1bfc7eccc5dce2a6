// Drives.txt in the application folder as Kestrom, wbfs_win and Vellard read it to attach image
// files as drives ("letter: path" per line). The input is the file; the block devices come
// from an empty stand-in for /sys and /dev, so only the attached images make drives.
#include "fuzz/FuzzSupport.h"
#include "platform/Drives.h"

#include <filesystem>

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
    const platform::DriveSources sources{folder + "/app", folder + "/sys", folder + "/dev"};
    fuzz::writeWholeFile(sources.appFolder + "/" + platform::kAttachedDrivesFile, data, size);

    for (const auto& [letter, path] : platform::readAttachedImages(sources.appFolder)) {
        if (letter < 'a' || letter > 'z' || path.empty()) __builtin_trap();
    }
    for (const platform::DriveEntry& drive : platform::listDrives(sources)) {
        if (drive.letter < 'a' || drive.letter > 'z') __builtin_trap();
        (void)drive.entryText();
    }
    (void)platform::findDrive(sources, size > 0 ? static_cast<char>(data[0]) : 'c');
    return 0;
}
