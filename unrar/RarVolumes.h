#pragma once
// Names of the volumes of a multi-volume RAR archive, in both namings: "name.part1.rar",
// "name.part2.rar", ... (the number keeps its width) and the older "name.rar", "name.r00",
// "name.r01", ..., "name.r99", "name.s00", ...
#include <string>

namespace unrar {

// The name of the volume that comes `later` volumes after the volume `path` (0: path itself).
// Empty text when path follows neither naming.
std::string laterVolumeName(const std::string& path, unsigned later);

} // namespace unrar
