#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// Reading and writing the small files the programs keep for themselves (settings, drive lists,
// logs, language packs, title lists), so that a path holding something other than a plain file
// (a named pipe, a device node, a folder, a link to one of these) is never opened or replaced,
// and a file that is far too large is not read at all.

// The whole file when path is a regular file, or a link to one, of at most maxBytes; nullopt
// otherwise, *why (when given) saying which. Never blocks on a named pipe.
std::optional<std::string> readSmallFile(const std::string& path, std::uint64_t maxBytes,
                                         std::string* why = nullptr);

// True when path may be replaced by a new file: nothing is there, or a regular file, or a link to
// one. False for anything else (a device, a pipe, a folder, a dangling link), *why naming it.
bool isReplaceableFile(const std::string& path, std::string* why = nullptr);

} // namespace platform
