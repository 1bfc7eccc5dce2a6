// A stored single-volume archive of one big file, streamed: the benchmarks' archives.
#include "testsupport/RarWriter.h"

#include "unrar/RarCrypto.h"
#include "unrar/RarPlain.h"

#include <fstream>

namespace testsupport {

using Bytes = std::vector<std::uint8_t>;

// Reads the source twice: the header stands before the data but needs its size and CRC, so a first
// pass works them out and a second copies the bytes. The source must not change in between.
bool writeStoredRarFromFile(const std::string& archivePath, const std::string& entryName, const std::string& source,
                            int format)
{
    std::ifstream in(source, std::ios::binary);
    if (!in)
        return false;
    Bytes buffer(1 << 20);
    unrar::FileHeader entry;
    while (in) {
        in.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
        // A short last read sets the fail bit, but gcount still counts its bytes, so they are
        // taken in before the loop ends: 2.5 MiB is read as 1, 1 and 0.5 MiB.
        const auto n = static_cast<std::size_t>(in.gcount());
        entry.crc = unrar::crc32Update(entry.crc, buffer.data(), n);
        entry.unpSize += n;
    }
    entry.hostOs = 3;
    entry.unpVer = 29;
    entry.attr = 0100644u;
    entry.dosTime = 0x5A8E3C21;
    const unrar::Format kind = format == 5 ? unrar::Format::Rar5 : unrar::Format::Rar4;
    const Bytes head = unrar::plainArchiveHead(kind, entry, entry.unpSize, entry.crc, entryName);
    const Bytes end = unrar::plainArchiveEnd(kind);
    std::ofstream archive(archivePath, std::ios::binary | std::ios::trunc);
    archive.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
    // The first pass left the stream failed at the end of the file; without clear, seekg would
    // fail and the copy loop would not run.
    in.clear();
    in.seekg(0);
    while (in) {
        in.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
        archive.write(reinterpret_cast<const char*>(buffer.data()), in.gcount());
    }
    archive.write(reinterpret_cast<const char*>(end.data()), static_cast<std::streamsize>(end.size()));
    return static_cast<bool>(archive);
}

} // namespace testsupport
