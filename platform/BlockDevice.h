#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Storage addressed in bytes, as a WBFS partition sees it: a block device or image file
// (RawDevice), or a stand-in that keeps the bytes elsewhere. Offsets and lengths are bytes
// from the start. Calls never throw; failures are return values, and lastError() says why in
// words.
class BlockDevice {
public:
    virtual ~BlockDevice() = default;

    virtual std::uint64_t size() const = 0;
    // Logical sector size: the smallest unit the medium is written in.
    virtual std::uint32_t sectorSize() const = 0;
    // Reads exactly length bytes; false on an error or when the device ends before.
    virtual bool readAt(std::uint64_t offset, void* data, std::size_t length) = 0;
    // Writes all length bytes; false when any could not be written. Written bytes may stay
    // in a cache, in any order, until the next flush.
    virtual bool writeAt(std::uint64_t offset, const void* data, std::size_t length) = 0;
    // Returns once everything written before is on the medium; false when that fails.
    virtual bool flush() = 0;
    virtual const std::string& lastError() const = 0;

    // A descriptor that holds the bytes at their own offsets, for copies inside the kernel and
    // early writeback; -1 when there is none and every write goes through writeAt.
    virtual int fd() const { return -1; }
    // Whether the file with this device and inode number holds the bytes.
    virtual bool holdsFile(std::uint64_t fileDevice, std::uint64_t inode) const
    {
        (void)fileDevice;
        (void)inode;
        return false;
    }
};

} // namespace platform
