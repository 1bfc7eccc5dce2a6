#pragma once
// Stand-ins for the device under a partition, to test the order of its writes: a device over
// bytes in memory, one that also logs every write and flush, and the replay of such a log as
// the states a crash can leave on the medium.
#include "platform/BlockDevice.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace wbfs::test {

// A device whose bytes are a vector owned elsewhere; several may share one vector.
class MemoryDevice : public platform::BlockDevice {
public:
    explicit MemoryDevice(std::vector<unsigned char>& bytes) : bytes_(bytes) {}
    std::uint64_t size() const override { return bytes_.size(); }
    std::uint32_t sectorSize() const override { return 512; }
    bool readAt(std::uint64_t offset, void* data, std::size_t length) override;
    bool writeAt(std::uint64_t offset, const void* data, std::size_t length) override;
    bool flush() override { return true; }
    const std::string& lastError() const override { return lastError_; }

private:
    bool inRange(std::uint64_t offset, std::size_t length);

    std::vector<unsigned char>& bytes_;
    std::string lastError_;
};

// One call that changed what reaches the medium: a write of bytes at offset, or a flush.
struct DeviceOp {
    bool flush = false;
    std::uint64_t offset = 0;
    std::vector<unsigned char> bytes;
};

// A MemoryDevice that appends each write and flush to a log.
class RecordingDevice final : public MemoryDevice {
public:
    RecordingDevice(std::vector<unsigned char>& bytes, std::vector<DeviceOp>& log) : MemoryDevice(bytes), log_(log) {}
    bool writeAt(std::uint64_t offset, const void* data, std::size_t length) override;
    bool flush() override;

private:
    std::vector<DeviceOp>& log_;
};

// Calls visit for every state of the medium that a crash while the logged calls ran on
// `before` can leave: what was flushed survives, and of the writes since the last flush any
// may have reached the medium, in any order (the cache written back in part), or none (the
// cache lost), or all (the cache kept). Between two flushes of at most kEveryMixUpTo writes,
// every mix of them is visited; a longer run of writes is visited as each prefix (a crash right
// after each write with the cache kept) and each write alone on the flushed state, at up to
// sampleLimit evenly spread writes of the run. Last comes the state after all of the log.
// label says which writes the state holds. The devices visit gets read-only.
inline constexpr std::size_t kEveryMixUpTo = 8;
void forEachCrashState(const std::vector<unsigned char>& before, const std::vector<DeviceOp>& log,
                       std::size_t sampleLimit,
                       const std::function<void(const std::string& label, std::unique_ptr<platform::BlockDevice>)>& visit);

} // namespace wbfs::test
