#pragma once
// Helpers the fuzz targets share: inputs laid out in memory-backed files, the tool run against
// them with its output discarded, and a private folder for files read by name.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

// A file that lives in memory (memfd) and is reachable by path through /proc/self/fd, so
// parsers that open a path read it without touching the disk. Unwritten ranges read as zeros.
class MemoryFile {
public:
    MemoryFile();
    ~MemoryFile();
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    // Writes bytes at offset, growing the file as needed.
    void write(std::uint64_t offset, const std::uint8_t* data, std::size_t size);
    // Sets the file's length (sparse when it grows).
    void resize(std::uint64_t size);
    const std::string& path() const { return path_; }

private:
    int fd_ = -1;
    std::string path_;
};

// Runs the WBFS tool with argv (drive, command, arguments) as the program would, its output
// thrown away; returns the exit code.
int runToolQuietly(const std::vector<std::string>& argv);

// An empty 64 MiB WBFS partition in memory, made on first use, for estimates to run against.
const std::string& emptyPartitionPath();

// A folder of this process in /dev/shm (else the temporary folder), made on first use and
// removed at exit.
const std::string& privateFolder();

// Replaces the file at path with bytes.
void writeWholeFile(const std::string& path, const std::uint8_t* data, std::size_t size);

// Makes sure a QCoreApplication exists (Qt code that pumps events or reads the locale needs one).
void ensureQtApplication();

} // namespace fuzz
