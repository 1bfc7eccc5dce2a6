#include "wbfs/tests/WbfsTestSupport.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace wbfs::test {

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "wbfs-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
}

TempDir::~TempDir()
{
    std::error_code ec;
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(root_, ec);
}

RunResult runProgram(const std::vector<std::string>& argv)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    RunResult result;
    if (rc != 0) {
        ::close(pipeFds[0]);
        result.output = "spawn failed";
        return result;
    }
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, static_cast<std::size_t>(got));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string toolPath() { return std::string(KESTROM_APP_DIR) + "/wbfs_win"; }

RunResult runTool(const std::vector<std::string>& args)
{
    std::vector<std::string> argv{toolPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProgram(argv);
}

RunResult runWwt(const std::vector<std::string>& args)
{
    std::vector<std::string> argv{"wwt", "-q"};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProgram(argv);
}

void makeSparseFile(const std::string& path, std::uint64_t size)
{
    { std::ofstream create(path, std::ios::binary | std::ios::trunc); }
    std::filesystem::resize_file(path, size);
}

bool makeWbfsImage(const std::string& path, std::uint64_t size)
{
    makeSparseFile(path, size);
    return runTool({path, "init"}).exitCode == 0;
}

std::vector<unsigned char> makeDisc(const std::string& path, const std::string& id, const std::string& title,
                                    std::uint64_t size,
                                    const std::vector<std::pair<std::uint64_t, std::uint64_t>>& fill,
                                    unsigned seed)
{
    std::vector<unsigned char> disc(size, 0);
    std::mt19937 random(seed);
    for (const auto& [offset, length] : fill)
        for (std::uint64_t i = offset; i < offset + length && i < size; ++i)
            disc[i] = static_cast<unsigned char>(random() | 1);
    // The header goes over the fill; the partition tables at 0x40000 stay as filled (zero
    // unless a test fills them on purpose).
    std::memset(disc.data(), 0, std::min<std::uint64_t>(size, 0x60));
    std::memcpy(disc.data(), id.data(), std::min<std::size_t>(6, id.size()));
    const unsigned char magic[4] = {0x5D, 0x1C, 0x9E, 0xA3};
    std::memcpy(disc.data() + 0x18, magic, 4);
    std::memcpy(disc.data() + 0x20, title.data(), std::min<std::size_t>(64, title.size()));
    if (size > 0x40020) std::memset(disc.data() + 0x40000, 0, 0x20);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(disc.data()), static_cast<std::streamsize>(disc.size()));
    return disc;
}

std::vector<unsigned char> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const std::string& path, std::uint64_t offset, const std::vector<unsigned char>& bytes)
{
    std::fstream io(path, std::ios::binary | std::ios::in | std::ios::out);
    io.seekp(static_cast<std::streamoff>(offset));
    io.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::uint64_t fileSize(const std::string& path) { return std::filesystem::file_size(path); }

std::uint64_t fileDigest(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::uint64_t hash = 1469598103934665603ull;
    std::vector<std::uint64_t> buffer(1 << 14);
    while (in) {
        std::fill(buffer.begin(), buffer.end(), 0);
        in.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(buffer.size() * 8));
        if (in.gcount() <= 0) break;
        for (std::uint64_t word : buffer) hash = (hash ^ word) * 1099511628211ull + (hash >> 29);
    }
    return hash ^ fileSize(path);
}

bool fileMatchesPadded(const std::string& path, const std::vector<unsigned char>& data)
{
    const std::uint64_t size = fileSize(path);
    // A shorter file matches when the data it leaves out is all zeros.
    for (std::uint64_t i = size; i < data.size(); ++i)
        if (data[i] != 0) return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::vector<unsigned char> buffer(1 << 20);
    bool same = true;
    std::uint64_t pos = 0;
    while (same && pos < size) {
        off_t dataAt = ::lseek(fd, static_cast<off_t>(pos), SEEK_DATA);
        const std::uint64_t next = dataAt < 0 ? size : static_cast<std::uint64_t>(dataAt);
        // [pos, next) is a hole: the expected bytes there must be zeros.
        for (std::uint64_t i = pos; i < next && i < data.size(); ++i)
            if (data[i] != 0) same = false;
        if (next >= size) break;
        const off_t holeAt = ::lseek(fd, static_cast<off_t>(next), SEEK_HOLE);
        const std::uint64_t end = holeAt < 0 ? size : static_cast<std::uint64_t>(holeAt);
        for (std::uint64_t at = next; same && at < end; at += buffer.size()) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), end - at));
            if (::pread(fd, buffer.data(), n, static_cast<off_t>(at)) != static_cast<ssize_t>(n)) same = false;
            for (std::size_t i = 0; same && i < n; ++i) {
                const unsigned char want = at + i < data.size() ? data[at + i] : 0;
                if (buffer[i] != want) same = false;
            }
        }
        pos = end;
    }
    ::close(fd);
    return same;
}

} // namespace wbfs::test
