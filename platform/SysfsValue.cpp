/*
 * Reads one line and trims it; an unreadable file and a line of nothing but blanks both give an
 * empty string.
 */
#include "platform/SysfsValue.h"

#include <fstream>

namespace platform {

std::string readSysfsValue(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::string line;
    if (in) std::getline(in, line);
    const auto first = line.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = line.find_last_not_of(" \t\r\n");
    return line.substr(first, last - first + 1);
}

} // namespace platform
