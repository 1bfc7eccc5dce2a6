#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace wbfs::test {

// True when both files have the same length and bytes. Only the data extents of either file
// are read (holes read as zeros), so sparse disc images of 4.7 GB compare quickly.
bool sameSparseContents(const std::string& a, const std::string& b, std::string* why);

enum class FsKind { Fat32, Exfat, Ntfs };
const char* kindName(FsKind kind);

// A file system image of the kind, made in folder and mounted through its FUSE driver (this
// kernel has no FAT, exFAT or NTFS driver). Unmounts and detaches what it made at the end.
// mounted() is false, with why(), where the tools or FUSE are missing.
class TestMount {
public:
    TestMount(FsKind kind, std::uint64_t size, const std::string& folder);
    ~TestMount();
    TestMount(const TestMount&) = delete;
    TestMount& operator=(const TestMount&) = delete;
    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }
    const std::string& root() const { return root_; }
    const std::string& image() const { return image_; }

private:
    bool run(const std::vector<std::string>& argv);
    std::string image_;
    std::string root_;
    std::string loop_;
    bool mounted_ = false;
    std::string why_;
};

} // namespace wbfs::test
