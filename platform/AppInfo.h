#pragma once
#include <string>

namespace platform {

// File names of the programs and libraries that ship in the application folder. A port to
// another system changes them here only.
inline constexpr const char* kWbfsToolName = "wbfs_win";
inline constexpr const char* kUnrarProgramName = "unrar";
inline constexpr const char* kUnrarLibraryName = "unrar.so";
inline constexpr const char* kDiscReaderLibraryName = "Vellard.so";

} // namespace platform
