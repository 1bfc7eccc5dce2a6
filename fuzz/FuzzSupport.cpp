#include "fuzz/FuzzSupport.h"

#include "platform/RawDevice.h"
#include "wbfs/Partition.h"
#include "wbfs/ToolCommands.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace fuzz {
namespace {

[[noreturn]] void die(const char* what)
{
    std::perror(what);
    std::abort();
}

} // namespace

MemoryFile::MemoryFile() : fd_(::memfd_create("kestrom-fuzz", MFD_CLOEXEC))
{
    if (fd_ < 0) die("memfd_create");
    path_ = "/proc/self/fd/" + std::to_string(fd_);
}

MemoryFile::~MemoryFile() { ::close(fd_); }

void MemoryFile::write(std::uint64_t offset, const std::uint8_t* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(fd_, data, size, static_cast<off_t>(offset));
        if (n <= 0) die("pwrite");
        data += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
}

void MemoryFile::resize(std::uint64_t size)
{
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) die("ftruncate");
}

int runToolQuietly(const std::vector<std::string>& argv)
{
    static const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (devNull < 0) die("/dev/null");
    wbfs::ToolOutput out(devNull, devNull);
    return wbfs::runTool(argv, privateFolder(), out);
}

const std::string& emptyPartitionPath()
{
    static MemoryFile file;
    static const bool made = [] {
        file.resize(64u << 20);
        auto device = platform::RawDevice::open(file.path(), platform::RawDevice::Access::ReadWrite);
        if (!device || !wbfs::Partition::format(*device, nullptr)) die("format");
        return true;
    }();
    (void)made;
    return file.path();
}

const std::string& privateFolder()
{
    static const std::string folder = [] {
        // In memory where there is a tmpfs for it: saved files are flushed to the medium, which
        // on a disk would slow every run down to the disk's pace.
        const char* tmp = std::getenv("TMPDIR");
        std::string base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : tmp && *tmp ? tmp : "/tmp";
        std::string pattern = base + "/kestrom-fuzz-XXXXXX";
        if (!::mkdtemp(pattern.data())) die("mkdtemp");
        static const std::string made = pattern;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(made, ec);
        });
        return pattern;
    }();
    return folder;
}

void writeWholeFile(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) die(path.c_str());
    if (size > 0 && std::fwrite(data, 1, size, f) != size) die("fwrite");
    if (std::fclose(f) != 0) die("fclose");
}

void ensureQtApplication()
{
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "kestrom-fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

} // namespace fuzz
