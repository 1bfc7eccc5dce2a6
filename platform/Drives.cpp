#include "platform/Drives.h"
#include "platform/FileSystems.h"

#include "platform/DriveIdentity.h"
#include "platform/DriveLetters.h"
#include "platform/SmallFiles.h"
#include "platform/SysfsValue.h"
#include "platform/UserFolders.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <map>
#include <system_error>

namespace platform {
namespace fs = std::filesystem;

namespace {

bool startsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// Orders device names as people read them: runs of digits compare by value (sda2 < sda10).
bool naturalLess(const std::string& a, const std::string& b)
{
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const bool da = std::isdigit(static_cast<unsigned char>(a[i])) != 0;
        const bool db = std::isdigit(static_cast<unsigned char>(b[j])) != 0;
        if (da && db) {
            std::size_t ei = i;
            std::size_t ej = j;
            while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei]))) ++ei;
            while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej]))) ++ej;
            std::string na = a.substr(i, ei - i);
            std::string nb = b.substr(j, ej - j);
            na.erase(0, std::min(na.find_first_not_of('0'), na.size()));
            nb.erase(0, std::min(nb.find_first_not_of('0'), nb.size()));
            if (na.size() != nb.size()) return na.size() < nb.size();
            if (na != nb) return na < nb;
            i = ei;
            j = ej;
        } else {
            if (a[i] != b[j]) return a[i] < b[j];
            ++i;
            ++j;
        }
    }
    return a.size() - i < b.size() - j;
}

struct BlockDevice {
    std::string name;
    DriveType type;
    std::string identity;
    bool loop = false;
    std::string tag; // see instanceTag
};

DriveType typeOfDisk(const fs::path& sysDir, const std::string& name)
{
    if (startsWith(name, "sr")) return DriveType::Optical;
    if (startsWith(name, "zram") || startsWith(name, "ram")) return DriveType::RamDisk;
    if (readSysfsValue(sysDir / "removable") == "1") return DriveType::Removable;
    return DriveType::Fixed;
}

// What tells a device instance apart until the next boot: its kernel name, its disk's diskseq
// (never reused while the system runs) and the boot's id; empty when the kernel has no diskseq.
std::string instanceTag(const fs::path& diskDir, const std::string& name, const std::string& boot)
{
    const std::string seq = readSysfsValue(diskDir / "diskseq");
    if (seq.empty() || boot.empty()) return {};
    return name + "@" + seq + "@" + boot;
}

// known maps instance tags to the identities found for them before: reading an identity can be
// slow (a virtio disk's serial number is a request to the device), a tag is not.
std::vector<BlockDevice> scanBlockDevices(const std::string& sysRoot, const std::map<std::string, std::string>& known)
{
    const std::string boot = readSysfsValue("/proc/sys/kernel/random/boot_id").substr(0, 8);
    auto identity = [&](const fs::path& diskDir, const std::string& disk, const std::string& part, std::string& tag) {
        tag = instanceTag(diskDir, part.empty() ? disk : part, boot);
        const auto found = tag.empty() ? known.end() : known.find(tag);
        return found != known.end() ? found->second : blockDeviceIdentity(sysRoot, disk, part);
    };
    std::vector<BlockDevice> devices;
    std::error_code ec;
    const fs::path blockDir = fs::path(sysRoot) / "block";
    for (const auto& disk : fs::directory_iterator(blockDir, ec)) {
        const std::string name = disk.path().filename().string();
        const fs::path sysDir = disk.path();
        const bool loop = startsWith(name, "loop");
        // A loop device only stands for a drive while a file is attached to it, and a read-only
        // one (a snap package, an image attached with --read-only) is no drive to write games to.
        if (loop && (!fs::exists(sysDir / "loop" / "backing_file", ec) || readSysfsValue(sysDir / "ro") == "1"))
            continue;
        const DriveType type = typeOfDisk(sysDir, name);
        BlockDevice device{name, type, {}, loop, {}};
        device.identity = identity(sysDir, name, {}, device.tag);
        devices.push_back(device);
        std::error_code pec;
        for (const auto& part : fs::directory_iterator(sysDir, pec)) {
            std::error_code xec;
            if (!part.is_directory(xec) || !fs::exists(part.path() / "partition", xec)) continue;
            BlockDevice partition{part.path().filename().string(), type, {}, loop, {}};
            partition.identity = identity(sysDir, name, partition.name, partition.tag);
            devices.push_back(partition);
        }
    }
    std::sort(devices.begin(), devices.end(),
              [](const BlockDevice& a, const BlockDevice& b) { return naturalLess(a.name, b.name); });
    // Two devices that tell the same identity (clones without their own serial number) are told
    // apart by their kernel names.
    for (std::size_t i = 1; i < devices.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (devices[j].identity == devices[i].identity) devices[i].identity += "#" + devices[i].name;
    return devices;
}

// Volume labels from the udev links <devRoot>/disk/by-label/<label> -> ../../<name>.
std::vector<std::pair<std::string, std::string>> readLabels(const std::string& devRoot)
{
    std::vector<std::pair<std::string, std::string>> labels;
    std::error_code ec;
    for (const auto& link : fs::directory_iterator(fs::path(devRoot) / "disk" / "by-label", ec)) {
        std::error_code lec;
        const fs::path target = fs::read_symlink(link.path(), lec);
        if (lec) continue;
        std::string label = link.path().filename().string();
        // udev escapes blanks and other bytes as \xNN.
        std::string decoded;
        for (std::size_t i = 0; i < label.size(); ++i) {
            if (label[i] == '\\' && i + 3 < label.size() && label[i + 1] == 'x' &&
                std::isxdigit(static_cast<unsigned char>(label[i + 2])) &&
                std::isxdigit(static_cast<unsigned char>(label[i + 3]))) {
                decoded += static_cast<char>(std::stoi(label.substr(i + 2, 2), nullptr, 16));
                i += 3;
            } else {
                decoded += label[i];
            }
        }
        labels.emplace_back(target.filename().string(), decoded);
    }
    return labels;
}

} // namespace

std::string DriveEntry::entryText() const
{
    return std::string(1, letter) + ": [" + label + "]";
}

namespace {

constexpr std::uint64_t kMaxLetterFileBytes = 1024 * 1024;

std::vector<std::pair<char, std::string>> readLetterFile(const std::string& appFolder,
                                                         const char* fileName)
{
    std::vector<std::pair<char, std::string>> images;
    // 26 letters of paths: a file beyond this bound, or one that is not a plain file (a named
    // pipe would never end), attaches nothing.
    const auto content = readSmallFile((fs::path(appFolder) / fileName).string(), kMaxLetterFileBytes);
    std::istringstream in(content.value_or(std::string()));
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.size() < start + 3) continue;
        const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(line[start])));
        if (letter < 'a' || letter > 'z' || line[start + 1] != ':') continue;
        std::string path = line.substr(start + 2);
        path.erase(0, std::min(path.find_first_not_of(" \t"), path.size()));
        if (path.empty()) continue;
        const bool taken = std::any_of(images.begin(), images.end(),
                                       [letter](const auto& image) { return image.first == letter; });
        if (taken) continue;
        fs::path file(path);
        if (file.is_relative()) file = fs::path(appFolder) / file;
        images.emplace_back(letter, file.string());
    }
    return images;
}

} // namespace

std::vector<std::pair<char, std::string>> readAttachedImages(const std::string& appFolder)
{
    return readLetterFile(appFolder, kAttachedDrivesFile);
}

std::vector<std::pair<char, std::string>> readAttachedOptical(const std::string& appFolder)
{
    const auto images = readAttachedImages(appFolder);
    std::vector<std::pair<char, std::string>> optical;
    for (const auto& drive : readLetterFile(appFolder, kAttachedOpticalFile)) {
        const bool taken = std::any_of(images.begin(), images.end(),
                                       [&drive](const auto& image) { return image.first == drive.first; });
        if (!taken) optical.push_back(drive);
    }
    return optical;
}

std::vector<DriveEntry> listDrives(const DriveSources& sources)
{
    std::vector<DriveEntry> drives;
    std::string imageLetters;
    // An installed copy's own Drives.txt, else one an older copy left beside the programs.
    const std::string attachedFolder =
        !sources.olderAppFolder.empty() && !fs::exists(fs::path(sources.appFolder) / kAttachedDrivesFile)
            ? sources.olderAppFolder
            : sources.appFolder;
    const auto attach = [&drives, &imageLetters](char letter, const std::string& path, DriveType type) {
        std::error_code ec;
        // An image file, a device, or a folder that holds games as files.
        if (!fs::is_regular_file(path, ec) && !fs::is_block_file(path, ec) && !fs::is_directory(path, ec)) return;
        DriveEntry entry;
        entry.letter = letter;
        entry.label = fs::path(path).filename().string();
        entry.type = type;
        entry.path = path;
        entry.identity = "image:" + path;
        drives.push_back(entry);
        imageLetters += letter;
    };
    for (const auto& [letter, path] : readAttachedImages(attachedFolder))
        attach(letter, path, DriveType::Removable);
    for (const auto& [letter, path] : readAttachedOptical(attachedFolder))
        attach(letter, path, DriveType::Optical);
    const std::int64_t now = sources.nowSeconds != 0 ? sources.nowSeconds : static_cast<std::int64_t>(std::time(nullptr));
    std::vector<BlockDevice> devices;
    const std::vector<LetterBinding> bindings = updateLetterBindings(
        sources.appFolder, [&](std::vector<LetterBinding> old) {
            std::map<std::string, std::string> known;
            for (const LetterBinding& b : old)
                if (!b.seen.empty()) known[b.seen] = b.identity;
            devices = scanBlockDevices(sources.sysRoot, known);
            std::vector<LetterRequest> requests;
            for (const BlockDevice& device : devices) requests.push_back({device.identity, device.loop, device.tag});
            return assignLetters(std::move(old), imageLetters, requests, now);
        });
    const auto labels = readLabels(sources.devRoot);
    for (const BlockDevice& device : devices) {
        const auto bound = std::find_if(bindings.begin(), bindings.end(),
                                        [&device](const LetterBinding& b) { return b.identity == device.identity; });
        if (bound == bindings.end()) continue;
        DriveEntry entry;
        entry.letter = bound->letter;
        entry.label = device.name;
        for (const auto& [name, label] : labels)
            if (name == device.name) entry.label = label;
        entry.type = device.type;
        entry.path = (fs::path(sources.devRoot) / device.name).string();
        entry.identity = device.identity;
        entry.kernelName = device.name;
        drives.push_back(entry);
    }
    useMountedFileSystems(drives);
    std::sort(drives.begin(), drives.end(),
              [](const DriveEntry& a, const DriveEntry& b) { return a.letter < b.letter; });
    return drives;
}

namespace {

std::string& testSysRoot()
{
    static std::string root;
    return root;
}

std::string& testDevRoot()
{
    static std::string root;
    return root;
}

} // namespace

void useSystemRootsForTesting(const std::string& sysRoot, const std::string& devRoot)
{
    testSysRoot() = sysRoot;
    testDevRoot() = devRoot;
}

DriveSources driveSourcesFor(const std::string& appFolder)
{
    DriveSources sources;
    if (!testSysRoot().empty()) sources.sysRoot = testSysRoot();
    if (!testDevRoot().empty()) sources.devRoot = testDevRoot();
    const std::string folder = userFolder(UserFileKind::Settings, appFolder);
    sources.appFolder = folder.empty() ? appFolder : folder;
    if (sources.appFolder != appFolder) sources.olderAppFolder = appFolder;
    return sources;
}

std::vector<DriveEntry> listDrives(const std::string& appFolder)
{
    return listDrives(driveSourcesFor(appFolder));
}

std::optional<DriveEntry> findDrive(const DriveSources& sources, char letter)
{
    const char wanted = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    for (const DriveEntry& entry : listDrives(sources))
        if (entry.letter == wanted) return entry;
    return std::nullopt;
}

std::optional<DriveEntry> findDrive(const std::string& appFolder, char letter)
{
    return findDrive(driveSourcesFor(appFolder), letter);
}

std::string runningProgramFolder()
{
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return exe.parent_path().string();
}

} // namespace platform
