#pragma once
// A plain single-volume archive of one entry: the headers up to where its data begins, and the
// end block. libarchive reads decrypted entries this way; the tests write big stored archives so.
#include "unrar/RarFormat.h"

#include <cstdint>
#include <string>
#include <vector>

namespace unrar {

// For RAR4 the header carries finalCrc; for RAR5 it carries none (the caller checks the data).
std::vector<std::uint8_t> plainArchiveHead(Format format, const FileHeader& entry, std::uint64_t packed,
                                           std::uint32_t finalCrc, const std::string& name);
std::vector<std::uint8_t> plainArchiveEnd(Format format);

} // namespace unrar
