#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace wbfs::test {

// A temporary folder removed with everything in it at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string path(const std::string& name) const { return root_ + "/" + name; }
    const std::string& root() const { return root_; }

private:
    std::string root_;
};

struct RunResult {
    int exitCode = -1;  // -1 when killed by a signal
    std::string output; // standard output and error joined
};

// Runs a program (no shell) and collects its joined output.
RunResult runProgram(const std::vector<std::string>& argv);
// The built wbfs_win of this build tree.
std::string toolPath();
RunResult runTool(const std::vector<std::string>& args);
RunResult runWwt(const std::vector<std::string>& args);

// A sparse file of the given size.
void makeSparseFile(const std::string& path, std::uint64_t size);
// A sparse image file of the given size formatted by our tool; false when the format failed.
bool makeWbfsImage(const std::string& path, std::uint64_t size);
// A synthetic Wii disc: the ID, the Wii magic and the title in the header, and random data at
// each (offset, length) of fill; the rest zeros. Returns the bytes written.
std::vector<unsigned char> makeDisc(const std::string& path, const std::string& id, const std::string& title,
                                    std::uint64_t size,
                                    const std::vector<std::pair<std::uint64_t, std::uint64_t>>& fill,
                                    unsigned seed = 1);
std::vector<unsigned char> readFile(const std::string& path);
void writeBytes(const std::string& path, std::uint64_t offset, const std::vector<unsigned char>& bytes);
std::uint64_t fileSize(const std::string& path);
// A cheap digest of a whole file, to see that nothing was written.
std::uint64_t fileDigest(const std::string& path);
// True when the file's first data.size() bytes are data and the rest are zeros.
bool fileMatchesPadded(const std::string& path, const std::vector<unsigned char>& data);

} // namespace wbfs::test
