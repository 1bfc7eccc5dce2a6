#pragma once
#include <filesystem>
#include <string>

namespace platform {

// The first line of a sysfs (or procfs) file with the blanks around it removed; empty when the
// file is absent or empty.
std::string readSysfsValue(const std::filesystem::path& file);

} // namespace platform
