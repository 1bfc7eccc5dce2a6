#include "platform/DeviceUse.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <system_error>
#include <vector>

namespace platform {
namespace fs = std::filesystem;

namespace {

// One block device that belongs to the device asked about, and how.
struct Member {
    std::string name;
    dev_t dev = 0;
    enum class Role { Self, Partition, Disk } role = Role::Self;
};

std::optional<dev_t> readDevNumber(const fs::path& sysDir)
{
    std::ifstream in(sysDir / "dev");
    unsigned major = 0;
    unsigned minor = 0;
    char colon = 0;
    if (!(in >> major >> colon >> minor) || colon != ':') return std::nullopt;
    return makedev(major, minor);
}

fs::path classDir(const SystemRoots& roots, const std::string& name)
{
    return fs::path(roots.sysRoot) / "class" / "block" / name;
}

// The device itself, its partitions when it is a whole disk, and its disk when it is a partition.
std::vector<Member> membersOf(const std::string& name, const SystemRoots& roots)
{
    std::vector<Member> members;
    const fs::path dir = classDir(roots, name);
    std::error_code ec;
    if (auto dev = readDevNumber(dir)) members.push_back({name, *dev, Member::Role::Self});
    else members.push_back({name, 0, Member::Role::Self});
    if (fs::exists(dir / "partition", ec)) {
        const fs::path real = fs::canonical(dir, ec);
        if (!ec) {
            const fs::path disk = real.parent_path();
            if (auto dev = readDevNumber(disk))
                members.push_back({disk.filename().string(), *dev, Member::Role::Disk});
        }
        return members;
    }
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        std::error_code xec;
        if (!entry.is_directory(xec) || !fs::exists(entry.path() / "partition", xec)) continue;
        if (auto dev = readDevNumber(entry.path()))
            members.push_back({entry.path().filename().string(), *dev, Member::Role::Partition});
    }
    return members;
}

// Text of a mountinfo or swaps field: the kernel writes blanks, tabs, line ends and
// backslashes as three octal digits after a backslash.
std::string unescapeOctal(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() &&
            text[i + 1] >= '0' && text[i + 1] <= '3' && text[i + 2] >= '0' && text[i + 2] <= '7' &&
            text[i + 3] >= '0' && text[i + 3] <= '7') {
            out += static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0'));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::optional<dev_t> parseDevNumber(const std::string& text)
{
    unsigned major = 0;
    unsigned minor = 0;
    char colon = 0;
    std::istringstream in(text);
    if (!(in >> major >> colon >> minor) || colon != ':') return std::nullopt;
    return makedev(major, minor);
}

// The member that a path names (a device node by its device number, else by its name under
// /dev), or nothing.
const Member* memberAtPath(const std::vector<Member>& members, const std::string& path)
{
    if (path.empty() || path[0] != '/') return nullptr;
    struct stat st {};
    const bool node = ::stat(path.c_str(), &st) == 0 && S_ISBLK(st.st_mode);
    for (const Member& m : members) {
        if (node && m.dev != 0 && st.st_rdev == m.dev) return &m;
        if (!node && path == "/dev/" + m.name) return &m;
    }
    return nullptr;
}

std::string devPath(const Member& m) { return "/dev/" + m.name; }

// "/dev/loop3p1 is", or empty for the device itself: the subject of a reason.
std::string subject(const Member& m)
{
    switch (m.role) {
    case Member::Role::Self: return {};
    case Member::Role::Partition: return devPath(m) + " is ";
    case Member::Role::Disk: return devPath(m) + ", the disk it belongs to, is ";
    }
    return {};
}

std::string mountedReason(const Member& m, const std::string& mountPoint)
{
    if (mountPoint == "/")
        return (m.role == Member::Role::Self ? std::string("it holds") : subject(m) + "holding") +
               " the root file system";
    return subject(m) + "mounted at " + mountPoint + "; unmount it first";
}

std::string findMount(const std::vector<Member>& members, const SystemRoots& roots)
{
    std::ifstream in(fs::path(roots.procRoot) / "self" / "mountinfo");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::vector<std::string> f;
        for (std::string word; fields >> word;) f.push_back(word);
        if (f.size() < 5) continue;
        std::size_t dash = 5;
        while (dash < f.size() && f[dash] != "-") ++dash;
        const std::string mountPoint = unescapeOctal(f[4]);
        const auto dev = parseDevNumber(f[2]);
        for (const Member& m : members)
            if (dev && m.dev != 0 && *dev == m.dev) return mountedReason(m, mountPoint);
        // btrfs and some others mount under an anonymous device number: their source names
        // the device.
        if (dash + 2 < f.size())
            if (const Member* m = memberAtPath(members, unescapeOctal(f[dash + 2])))
                return mountedReason(*m, mountPoint);
    }
    return {};
}

std::string findBtrfsMember(const std::vector<Member>& members, const SystemRoots& roots)
{
    std::error_code ec;
    for (const auto& fsDir : fs::directory_iterator(fs::path(roots.sysRoot) / "fs" / "btrfs", ec)) {
        std::error_code dec;
        for (const Member& m : members)
            if (fs::exists(fsDir.path() / "devices" / m.name, dec))
                return subject(m) + "part of the mounted btrfs file system " +
                       fsDir.path().filename().string() + "; unmount it first";
    }
    return {};
}

std::string findSwap(const std::vector<Member>& members, const SystemRoots& roots)
{
    std::ifstream in(fs::path(roots.procRoot) / "swaps");
    std::string line;
    std::getline(in, line); // the column heads
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string file;
        if (!(fields >> file)) continue;
        if (const Member* m = memberAtPath(members, unescapeOctal(file)))
            return subject(*m) + "active swap space; turn it off (swapoff) first";
    }
    return {};
}

std::string findHolders(const std::vector<Member>& members, const SystemRoots& roots)
{
    for (const Member& m : members) {
        std::error_code ec;
        std::string names;
        for (const auto& holder : fs::directory_iterator(classDir(roots, m.name) / "holders", ec))
            names += (names.empty() ? "" : ", ") + holder.path().filename().string();
        if (!names.empty())
            return (m.role == Member::Role::Self ? std::string() : subject(m)) + "held by " + names +
                   " (device mapper, RAID or LVM); release it first";
    }
    return {};
}

std::string findRoot(const std::vector<Member>& members, const SystemRoots& roots)
{
    if (roots.procRoot != "/proc") return {}; // a fake system has no root file system of its own
    struct stat st {};
    if (::stat("/", &st) != 0) return {};
    for (const Member& m : members)
        if (m.dev != 0 && st.st_dev == m.dev) return mountedReason(m, "/");
    return {};
}

} // namespace

std::string blockDeviceInUse(const std::string& kernelName, const SystemRoots& roots)
{
    const std::vector<Member> members = membersOf(kernelName, roots);
    for (auto find : {findRoot, findMount, findBtrfsMember, findSwap, findHolders}) {
        const std::string reason = find(members, roots);
        if (!reason.empty()) return "/dev/" + kernelName + " is in use: " + reason;
    }
    return {};
}

std::string blockDeviceName(dev_t device, const SystemRoots& roots)
{
    // /sys/dev/block/MAJ:MIN links to the device's folder, named after the device.
    const fs::path link = fs::path(roots.sysRoot) / "dev" / "block" /
                          (std::to_string(major(device)) + ":" + std::to_string(minor(device)));
    std::error_code ec;
    const fs::path target = fs::read_symlink(link, ec);
    if (ec) return {};
    return target.filename().string();
}

std::string blockDeviceName(const std::string& path, const SystemRoots& roots)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) return {};
    const std::string name = blockDeviceName(st.st_rdev, roots);
    if (!name.empty()) return name;
    std::error_code ec;
    return fs::canonical(path, ec).filename().string();
}

namespace {

// Why an image file must not be written: a loop device it backs is in use.
std::string imageFileInUse(const std::string& path, const struct stat& file, const SystemRoots& roots)
{
    std::error_code ec;
    for (const auto& disk : fs::directory_iterator(fs::path(roots.sysRoot) / "block", ec)) {
        const std::string name = disk.path().filename().string();
        if (name.rfind("loop", 0) != 0) continue;
        std::ifstream in(disk.path() / "loop" / "backing_file");
        std::string backing;
        if (!std::getline(in, backing) || backing.empty()) continue;
        struct stat st {};
        if (::stat(backing.c_str(), &st) != 0 || st.st_dev != file.st_dev || st.st_ino != file.st_ino) continue;
        const std::string reason = blockDeviceInUse(name, roots);
        const std::string inUse = " is in use: ";
        if (!reason.empty())
            return path + inUse + "it backs /dev/" + name + ", which is in use: " +
                   reason.substr(reason.find(inUse) + inUse.size());
    }
    return {};
}

} // namespace

std::string deviceInUseReason(const std::string& path, const SystemRoots& roots)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    if (S_ISREG(st.st_mode)) return imageFileInUse(path, st, roots);
    const std::string name = blockDeviceName(path, roots);
    if (name.empty()) return {};
    return blockDeviceInUse(name, roots);
}

} // namespace platform
