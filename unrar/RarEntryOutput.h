#pragma once
// Where an entry is written: names that climb out of the target folder or are absolute are
// refused, folders on the way are made (never followed when they are links), and the file is
// never opened through a link.
#include <string>

namespace unrar {

// The path below the target folder for an entry name ("a/b/c.iso"), or empty text when the
// name is absolute, climbs out with "..", or has nothing left.
std::string safeRelativePath(const std::string& entryName);

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // destName: the whole path chosen by the caller; else destPath (or ".") joined with the
    // entry's own safe path. ERAR_SUCCESS or ERAR_ECREATE.
    int create(const std::string& entryName, const char* destPath, const char* destName);
    int fd() const { return fd_; }
    // Closes the file; keep false removes it. ERAR_SUCCESS or ERAR_ECLOSE.
    int finish(bool keep);

private:
    int fd_ = -1;
    std::string path_;
};

// Makes the folder an entry names below the target folder. ERAR_SUCCESS or ERAR_ECREATE.
int makeDirectoryEntry(const std::string& entryName, const char* destPath, const char* destName);

} // namespace unrar
