#include "vellard/DiscCopy.h"

#include "vellard/ReadErrors.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vellard {

namespace {

void report(VellardCallbackVariable* variable, std::uint64_t number, int32_t mode, int error)
{
    if (variable == nullptr)
        return;
    variable->bytes = number;
    variable->error = error;
    // Read the address anew each time: the caller may change it between callbacks.
    const VellardCallback callback = variable->callback;
    if (callback != nullptr)
        callback(static_cast<int32_t>(static_cast<std::uint32_t>(number & 0xFFFFFFFFu)), mode);
}

// Size of the disc behind fd in bytes; -1 when unknown.
long long deviceBytes(int fd)
{
    struct stat st {};
    if (fstat(fd, &st) != 0)
        return -1;
    if (S_ISBLK(st.st_mode)) {
        std::uint64_t bytes = 0;
        if (ioctl(fd, BLKGETSIZE64, &bytes) != 0)
            return -1;
        return static_cast<long long>(bytes);
    }
    return static_cast<long long>(st.st_size);
}

// One read at offset, repeated when a signal interrupts it.
ssize_t readAt(int fd, void* buffer, std::size_t length, std::uint64_t offset)
{
    ssize_t got = 0;
    do {
        got = pread(fd, buffer, length, static_cast<off_t>(offset));
    } while (got < 0 && errno == EINTR);
    return got;
}

// Writes all length bytes at offset; a short write goes on with the rest. False with errno set
// when the file takes no more.
bool writeAllAt(int fd, const unsigned char* data, std::size_t length, std::uint64_t offset)
{
    while (length > 0) {
        const ssize_t put = pwrite(fd, data, length, static_cast<off_t>(offset));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            if (put == 0)
                errno = ENOSPC;
            return false;
        }
        data += put;
        length -= static_cast<std::size_t>(put);
        offset += static_cast<std::uint64_t>(put);
    }
    return true;
}

// Where the copy starts: the image's length when the disc reaches that far, else 0 with the
// image emptied (an image longer than the disc cannot be a part of it). -1 with errno set when
// the image cannot be emptied.
long long resumePoint(VellardCallbackVariable* callback, int device, int image)
{
    const off_t length = lseek(image, 0, SEEK_END);
    if (length <= 0)
        return 0;
    const long long disc = deviceBytes(device);
    if (disc >= 0 && length <= disc && lseek(device, length, SEEK_SET) == length) {
        report(callback, static_cast<std::uint64_t>(length), VELLARD_RESUMING, 0);
        return static_cast<long long>(length);
    }
    return ftruncate(image, 0) == 0 ? 0 : -1;
}

// The copy loop; 0 when it reached the end of the disc, else the errno that ended it.
int copyChunks(VellardCallbackVariable* callback, int device, int image, unsigned char* buffer,
               std::uint64_t total)
{
    int retries = kMediumRetries;
    for (;;) {
        const ssize_t got = readAt(device, buffer, kChunkBytes, total);
        if (got < 0) {
            const int error = errno;
            if (retries > 0 &&
                classifyReadError(device, error, total, kChunkBytes, buffer) == ReadError::Medium) {
                report(callback, 0, VELLARD_RETRYING, 0);
                --retries;
                continue;
            }
            return error;
        }
        if (got == 0)
            return 0;
        retries = kMediumRetries;
        const auto bytes = static_cast<std::size_t>(got);
        if (!writeAllAt(image, buffer, bytes, total))
            return errno;
        total += bytes;
        report(callback, total, VELLARD_PROGRESS, 0);
    }
}

} // namespace

void copyDisc(VellardCallbackVariable* callback, const std::string& devicePath,
              const std::string& imagePath)
{
    const int device = open(devicePath.c_str(), O_RDONLY | O_DIRECT | O_CLOEXEC);
    if (device < 0) {
        report(callback, 0, VELLARD_FAILED, errno);
        return;
    }
    const int image = open(imagePath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (image < 0) {
        const int error = errno;
        close(device);
        report(callback, 0, VELLARD_FAILED, error);
        return;
    }
    const long long start = resumePoint(callback, device, image);
    void* memory = start < 0 ? MAP_FAILED
                             : mmap(nullptr, kChunkBytes, PROT_READ | PROT_WRITE,
                                    MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    int error = 0;
    if (memory == MAP_FAILED) {
        error = errno;
    } else {
        error = copyChunks(callback, device, image, static_cast<unsigned char*>(memory),
                           static_cast<std::uint64_t>(start));
        munmap(memory, kChunkBytes);
    }
    if (close(image) != 0 && error == 0)
        error = errno;
    close(device);
    if (error == 0)
        report(callback, 0, VELLARD_DONE, 0);
    else
        report(callback, 0, VELLARD_FAILED, error);
}

} // namespace vellard
