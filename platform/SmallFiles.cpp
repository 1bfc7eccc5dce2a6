/*
 * Reads a regular file of limited size whole, and tells whether a path may be replaced, judging by
 * the file type before anything else is done. The reader examines the descriptor it has already
 * opened, so type and size belong to the file it then reads even if the path changes in between.
 * The replace check goes by path and opens nothing.
 */
#include "platform/SmallFiles.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

const char* kindOf(mode_t mode)
{
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a plain file";
}

// The constant false lets a caller set the text and its own result in one expression.
bool fail(std::string* why, const std::string& text)
{
    if (why) *why = text;
    return false;
}

} // namespace

std::optional<std::string> readSmallFile(const std::string& path, std::uint64_t maxBytes, std::string* why)
{
    // O_NONBLOCK: opening a named pipe must not wait for a writer; it is refused below anyway.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        fail(why, path + ": " + std::strerror(errno));
        return std::nullopt;
    }
    struct stat st {};
    std::string data;
    bool ok = ::fstat(fd, &st) == 0;
    if (!ok) fail(why, path + ": " + std::strerror(errno));
    else if (!S_ISREG(st.st_mode)) ok = fail(why, path + " is " + kindOf(st.st_mode) + ", not a file");
    else if (static_cast<std::uint64_t>(st.st_size) > maxBytes)
        ok = fail(why, path + " is too large (" + std::to_string(st.st_size) + " bytes, at most " +
                           std::to_string(maxBytes) + ")");
    if (ok) {
        // The size seen by fstat fixes the buffer, so a file that grows during the read is cut
        // there and maxBytes still holds.
        data.resize(static_cast<std::size_t>(st.st_size));
        std::size_t have = 0;
        while (ok && have < data.size()) {
            const ssize_t n = ::read(fd, data.data() + have, data.size() - have);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) ok = fail(why, path + ": " + std::strerror(errno));
            else if (n == 0) break;  // it shrank meanwhile: take what is there
            else have += static_cast<std::size_t>(n);
        }
        // Drops the zero bytes that were not filled: of 100 expected bytes with 60 read, 60
        // remain.
        data.resize(have);
    }
    ::close(fd);
    if (!ok) return std::nullopt;
    return data;
}

bool isReplaceableFile(const std::string& path, std::string* why)
{
    // lstat looks at a link itself, so a dangling link passes here and is refused by the stat
    // below.
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0) {
        if (errno == ENOENT) return true;
        return fail(why, path + ": " + std::strerror(errno));
    }
    struct stat target {};
    if (::stat(path.c_str(), &target) != 0)
        return fail(why, path + " is a link to " + (errno == ENOENT ? "nothing" : std::strerror(errno)));
    if (!S_ISREG(target.st_mode))
        return fail(why, path + " is " + (S_ISLNK(link.st_mode) ? "a link to " : "") + kindOf(target.st_mode) +
                             ", not a file; it is left as it is");
    return true;
}

} // namespace platform
