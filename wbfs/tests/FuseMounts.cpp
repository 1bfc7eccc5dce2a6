#include "wbfs/tests/FuseMounts.h"

#include "testsupport/Files.h"
#include "testsupport/Programs.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace wbfs::test {

using testsupport::fileSize;
using testsupport::makeSparseFile;
using testsupport::RunResult;
using testsupport::runProgram;

namespace {

// The data extents [begin, end) of an open file.
std::vector<std::pair<off_t, off_t>> dataExtents(int fd, off_t size)
{
    std::vector<std::pair<off_t, off_t>> extents;
    for (off_t at = 0; at < size;) {
        const off_t data = ::lseek(fd, at, SEEK_DATA);
        if (data < 0) break;
        off_t hole = ::lseek(fd, data, SEEK_HOLE);
        if (hole < 0) hole = size;
        extents.emplace_back(data, hole);
        at = hole;
    }
    return extents;
}

} // namespace

bool sameSparseContents(const std::string& a, const std::string& b, std::string* why)
{
    const auto size = static_cast<off_t>(fileSize(a));
    if (fileSize(b) != fileSize(a)) {
        *why = "lengths differ: " + std::to_string(fileSize(a)) + " and " + std::to_string(fileSize(b));
        return false;
    }
    const int fa = ::open(a.c_str(), O_RDONLY | O_CLOEXEC);
    const int fb = ::open(b.c_str(), O_RDONLY | O_CLOEXEC);
    bool same = fa >= 0 && fb >= 0;
    std::vector<unsigned char> ba(1 << 20), bb(1 << 20);
    for (int fd : {fa, fb}) {
        if (!same) break;
        for (const auto& [begin, end] : dataExtents(fd, size)) {
            for (off_t at = begin; same && at < end;) {
                const auto n = static_cast<std::size_t>(std::min<off_t>(end - at, static_cast<off_t>(ba.size())));
                same = ::pread(fa, ba.data(), n, at) == static_cast<ssize_t>(n) &&
                       ::pread(fb, bb.data(), n, at) == static_cast<ssize_t>(n) &&
                       std::equal(ba.begin(), ba.begin() + static_cast<std::ptrdiff_t>(n), bb.begin());
                if (!same) *why = "bytes differ in the MiB at " + std::to_string(at);
                at += static_cast<off_t>(n);
            }
        }
    }
    if (fa >= 0) ::close(fa);
    if (fb >= 0) ::close(fb);
    return same;
}

const char* kindName(FsKind kind)
{
    switch (kind) {
    case FsKind::Fat32: return "FAT32";
    case FsKind::Exfat: return "exFAT";
    case FsKind::Ntfs: return "NTFS";
    }
    return "?";
}

// The drivers go to the background and would hold a pipe open, so the output is discarded.
bool TestMount::run(const std::vector<std::string>& argv)
{
    QStringList arguments;
    for (auto a = argv.begin() + 1; a != argv.end(); ++a)
        arguments << QString::fromStdString(*a);
    const int status = testsupport::runProgram(QString::fromStdString(argv.front()), arguments, nullptr,
                                               testsupport::ProgramOutput::Discarded);
    if (status == 0) return true;
    std::string command;
    for (const std::string& a : argv) command += (command.empty() ? "" : " ") + a;
    why_ = "'" + command + "' failed with " + std::to_string(status);
    return false;
}

TestMount::TestMount(FsKind kind, std::uint64_t size, const std::string& folder)
    : image_(folder + "/fs.img"), root_(folder + "/mnt")
{
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        why_ = "no /dev/fuse";
        return;
    }
    std::filesystem::create_directories(root_);
    makeSparseFile(image_, size);
    switch (kind) {
    case FsKind::Fat32:
        mounted_ = run({"mkfs.vfat", "-F", "32", "-n", "KFAT", image_}) && run({"fusefat", "-o", "rw+", image_, root_});
        break;
    case FsKind::Exfat: {
        if (!run({"mkfs.exfat", "-L", "KEXF", image_})) return;
        const RunResult loop = runProgram({"losetup", "-f", "--show", image_});
        if (loop.exitCode != 0) {
            why_ = "no loop device: " + loop.output;
            return;
        }
        loop_ = loop.output.substr(0, loop.output.find('\n'));
        mounted_ = run({"mount.exfat-fuse", loop_, root_});
        break;
    }
    case FsKind::Ntfs:
        mounted_ = run({"mkntfs", "-q", "-F", "-f", "-L", "KNTF", image_}) && run({"ntfs-3g", image_, root_});
        break;
    }
}

TestMount::~TestMount()
{
    if (mounted_) run({"fusermount", "-u", "-z", root_});
    if (!loop_.empty()) runProgram({"losetup", "-d", loop_});
}

} // namespace wbfs::test
