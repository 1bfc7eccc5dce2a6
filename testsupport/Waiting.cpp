/*
 * Reads a process's state from Linux's /proc to tell whether it has ended.
 */
#include "testsupport/Waiting.h"

#include <fstream>
#include <string>

namespace testsupport {

bool processIsGone(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    if (!stat)
        return true;
    std::string line;
    std::getline(stat, line);
    // The process name stands in parentheses and may itself contain ')', so the last one counts:
    // in "7 (a) b) Z 1" the state is two characters after it.
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

} // namespace testsupport
