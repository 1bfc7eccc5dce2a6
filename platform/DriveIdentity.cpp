#include "platform/DriveIdentity.h"

#include "platform/SysfsValue.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace platform {
namespace fs = std::filesystem;

namespace {

std::string escaped(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F || c == '\\') {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02x", byte);
            out += code;
        } else {
            out += c;
        }
    }
    return out;
}

// The serial number of the disk or of the nearest parent device that has one.
std::string serialOf(const fs::path& diskDir)
{
    for (const fs::path& file : {diskDir / "serial", diskDir / "device" / "serial"}) {
        const std::string serial = readSysfsValue(file);
        if (!serial.empty()) return serial;
    }
    std::error_code ec;
    fs::path dir = fs::canonical(diskDir / "device", ec);
    if (ec) return {};
    for (int depth = 0; depth < 8 && dir.has_relative_path(); ++depth, dir = dir.parent_path()) {
        const std::string serial = readSysfsValue(dir / "serial");
        if (!serial.empty()) return serial;
    }
    return {};
}

std::string diskIdentity(const fs::path& diskDir, const std::string& disk)
{
    if (disk.rfind("loop", 0) == 0) {
        const std::string backing = readSysfsValue(diskDir / "loop" / "backing_file");
        const std::string offset = readSysfsValue(diskDir / "loop" / "offset");
        if (!backing.empty())
            return "loop:" + backing + (offset.empty() || offset == "0" ? "" : "@" + offset);
    }
    const std::string wwid = readSysfsValue(diskDir / "device" / "wwid");
    if (!wwid.empty()) return "wwid:" + wwid;
    const std::string serial = serialOf(diskDir);
    if (!serial.empty()) {
        std::string model = readSysfsValue(diskDir / "device" / "model");
        if (model.empty()) model = readSysfsValue(diskDir / "device" / "vendor");
        return "serial:" + model + ":" + serial;
    }
    return "name:" + disk;
}

} // namespace

std::string blockDeviceIdentity(const std::string& sysRoot, const std::string& disk, const std::string& partition)
{
    const fs::path diskDir = fs::path(sysRoot) / "block" / disk;
    std::string identity = diskIdentity(diskDir, disk);
    if (!partition.empty()) {
        std::string number = readSysfsValue(diskDir / partition / "partition");
        if (number.empty()) number = partition;
        identity += ":part" + number;
    }
    return escaped(identity);
}

} // namespace platform
