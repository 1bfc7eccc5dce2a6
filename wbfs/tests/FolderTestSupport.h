#pragma once
// Shared by the tests of folder drives: discs made by wit, piece names and list lines.
#include "testsupport/Files.h"
#include "testsupport/Programs.h"
#include "testsupport/TempFolder.h"
#include "testsupport/WiiDisc.h"

#include <cstdint>
#include <string>

namespace wbfs::test::folders {

using namespace testsupport;

inline constexpr std::uint64_t MiB = 1024 * 1024;
inline constexpr std::uint64_t GiB = 1024 * MiB;

// A disc with a real (fake-signed) game partition, built by wit from a small folder in dir.
std::string makeWitDisc(const TempFolder& dir, const std::string& id, const std::string& title);

// The name of piece index (1, 2, ...) of a game whose first piece is first (NAME.wbfs).
std::string pieceOf(const std::string& first, int index);

// The lines of a list before the "------------" line.
std::string games(const RunResult& list);

} // namespace wbfs::test::folders
