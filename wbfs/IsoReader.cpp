/*
 * Serves disc reads from a plain image file: bytes past the file's end read as zeros, and the file
 * system is asked where holes lie so that callers can skip them.
 */
#include "wbfs/IsoReader.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace wbfs {

IsoReader::IsoReader(std::unique_ptr<platform::RawDevice> file) : file_(std::move(file)) {}

bool IsoReader::read(std::uint64_t offset, void* data, std::size_t length)
{
    auto* bytes = static_cast<unsigned char*>(data);
    std::size_t got = 0;
    if (offset < file_->size()) {
        const std::uint64_t available = file_->size() - offset;
        const std::size_t wanted = length < available ? length : static_cast<std::size_t>(available);
        const std::int64_t read = file_->readSome(offset, bytes, wanted);
        if (read < 0) {
            lastError_ = file_->lastError();
            return false;
        }
        got = static_cast<std::size_t>(read);
    }
    std::memset(bytes + got, 0, length - got); // past the end of the file
    return true;
}

bool IsoReader::mayHoldData(std::uint64_t offset, std::uint64_t length)
{
    if (offset >= file_->size()) return false;
    // SEEK_DATA gives the first data at or after offset. An error other than ENXIO answers true,
    // so a file system that cannot tell costs a needless read instead of losing data.
    const off_t next = ::lseek(file_->fd(), static_cast<off_t>(offset), SEEK_DATA);
    if (next < 0) return errno != ENXIO; // ENXIO: only a hole follows
    return static_cast<std::uint64_t>(next) < offset + length;
}

} // namespace wbfs
