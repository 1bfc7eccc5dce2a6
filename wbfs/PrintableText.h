#pragma once
#include <string>

namespace wbfs {

// A game ID as every command of the tool prints it: each byte that is not printable ASCII
// (below 0x20, 0x7F and above) becomes "?", so that no control sequence reaches a terminal
// and the ID can be typed back on a command line.
std::string printableId(const std::string& id);

} // namespace wbfs
