#include "wbfs/CisoReader.h"

#include "wbfs/ByteOrder.h"

#include <cstring>

namespace wbfs {

std::unique_ptr<CisoReader> CisoReader::open(std::unique_ptr<platform::RawDevice> file,
                                             std::string* error)
{
    auto failWith = [error](const std::string& text) {
        if (error) *error = text;
        return nullptr;
    };
    std::vector<unsigned char> header(kCisoHeaderSize);
    if (file->size() < kCisoHeaderSize || !file->readAt(0, header.data(), header.size()))
        return failWith("bad CISO: the file is shorter than its header");
    if (std::memcmp(header.data(), "CISO", 4) != 0) return failWith("bad CISO: no CISO magic");
    const std::uint32_t blockSize = readLe32(header.data() + 4);
    if (blockSize < 0x8000 || blockSize > (1u << 30) || (blockSize & (blockSize - 1)) != 0)
        return failWith("bad CISO: block size " + std::to_string(blockSize) + " out of range");
    std::unique_ptr<CisoReader> reader(new CisoReader());
    reader->blockSize_ = blockSize;
    std::int64_t stored = 0;
    std::size_t lastUsed = 0;
    reader->fileBlock_.assign(kCisoMapSize, -1);
    for (std::size_t i = 0; i < kCisoMapSize; ++i) {
        const unsigned char flag = header[8 + i];
        if (flag > 1) return failWith("bad CISO: bad map (entry " + std::to_string(i) + " is " +
                                      std::to_string(flag) + ")");
        if (flag == 1) {
            reader->fileBlock_[i] = stored++;
            lastUsed = i + 1;
        }
    }
    if (stored == 0) return failWith("bad CISO: bad map (no block stored)");
    if (lastUsed * std::uint64_t{blockSize} > 0x7FFFFFFFFFull)
        return failWith("bad CISO: bad map (disc too large)");
    reader->fileBlock_.resize(lastUsed);
    // The last stored block may end early; every block before it must be complete.
    const std::uint64_t needed = kCisoHeaderSize + std::uint64_t(stored - 1) * blockSize + 1;
    if (file->size() < needed) return failWith("bad CISO: the file is truncated");
    reader->size_ = lastUsed * std::uint64_t{blockSize};
    reader->file_ = std::move(file);
    return reader;
}

bool CisoReader::read(std::uint64_t offset, void* data, std::size_t length)
{
    auto* bytes = static_cast<unsigned char*>(data);
    std::memset(bytes, 0, length);
    while (length > 0) {
        const std::uint64_t block = offset / blockSize_;
        const std::uint64_t within = offset % blockSize_;
        const std::size_t piece = static_cast<std::size_t>(
            std::min<std::uint64_t>(length, blockSize_ - within));
        if (block < fileBlock_.size() && fileBlock_[block] >= 0) {
            const std::uint64_t at = kCisoHeaderSize +
                                     static_cast<std::uint64_t>(fileBlock_[block]) * blockSize_ + within;
            if (file_->readSome(at, bytes, piece) < 0) {
                lastError_ = file_->lastError();
                return false;
            }
        }
        bytes += piece;
        offset += piece;
        length -= piece;
    }
    return true;
}

bool CisoReader::mayHoldData(std::uint64_t offset, std::uint64_t length)
{
    if (length == 0) return false;
    const std::uint64_t first = offset / blockSize_;
    const std::uint64_t last = (offset + length - 1) / blockSize_;
    for (std::uint64_t b = first; b <= last && b < fileBlock_.size(); ++b)
        if (fileBlock_[b] >= 0) return true;
    return false;
}

} // namespace wbfs
