#include "wbfs/tests/RecordingDevice.h"

#include <algorithm>
#include <cstring>

namespace wbfs::test {
namespace {

// The medium after a crash: the bytes flushed before it, with some later writes on top in
// the order they were made. Read-only: what the engine reads of a crashed medium is checked,
// and nothing may be written to it.
class CrashState final : public platform::BlockDevice {
public:
    CrashState(const std::vector<unsigned char>& flushed, std::vector<const DeviceOp*> writes)
        : flushed_(flushed), writes_(std::move(writes))
    {
    }
    std::uint64_t size() const override { return flushed_.size(); }
    std::uint32_t sectorSize() const override { return 512; }
    bool readAt(std::uint64_t offset, void* data, std::size_t length) override
    {
        if (offset > flushed_.size() || length > flushed_.size() - offset) return fail("read past the end");
        auto* out = static_cast<unsigned char*>(data);
        std::memcpy(out, flushed_.data() + offset, length);
        for (const DeviceOp* w : writes_) {
            const std::uint64_t from = std::max(offset, w->offset);
            const std::uint64_t to = std::min(offset + length, w->offset + w->bytes.size());
            if (from < to) std::memcpy(out + (from - offset), w->bytes.data() + (from - w->offset), to - from);
        }
        return true;
    }
    bool writeAt(std::uint64_t, const void*, std::size_t) override { return fail("the crashed medium is read-only"); }
    bool flush() override { return true; }
    const std::string& lastError() const override { return lastError_; }

private:
    bool fail(const char* why)
    {
        lastError_ = why;
        return false;
    }
    const std::vector<unsigned char>& flushed_;
    std::vector<const DeviceOp*> writes_;
    std::string lastError_;
};

using Visit = std::function<void(const std::string&, std::unique_ptr<platform::BlockDevice>)>;

// Up to limit positions out of count, evenly spread, the first and the last included.
std::vector<std::size_t> spread(std::size_t count, std::size_t limit)
{
    std::vector<std::size_t> at;
    if (count <= limit || limit < 2) {
        for (std::size_t i = 0; i < count; ++i) at.push_back(i);
        return at;
    }
    for (std::size_t t = 0; t < limit; ++t) at.push_back(t * (count - 1) / (limit - 1));
    return at;
}

void visitRun(const std::vector<unsigned char>& flushed, const std::vector<const DeviceOp*>& writes,
              const std::string& name, std::size_t sampleLimit, const Visit& visit)
{
    const std::size_t k = writes.size();
    const std::string of = " of the " + std::to_string(k) + " writes after " + name;
    if (k <= kEveryMixUpTo) {
        for (std::uint32_t mask = 0; mask < (1u << k); ++mask) {
            std::vector<const DeviceOp*> some;
            std::string which;
            for (std::size_t i = 0; i < k; ++i) {
                if (!(mask & (1u << i))) continue;
                some.push_back(writes[i]);
                which += (which.empty() ? "" : ",") + std::to_string(i + 1);
            }
            visit((which.empty() ? "none" : "writes " + which) + of, std::make_unique<CrashState>(flushed, some));
        }
        return;
    }
    visit("none" + of, std::make_unique<CrashState>(flushed, std::vector<const DeviceOp*>{}));
    for (const std::size_t p : spread(k, sampleLimit)) {
        const std::vector<const DeviceOp*> prefix(writes.begin(), writes.begin() + static_cast<std::ptrdiff_t>(p + 1));
        visit("writes 1 to " + std::to_string(p + 1) + of, std::make_unique<CrashState>(flushed, prefix));
        visit("write " + std::to_string(p + 1) + " alone" + of,
              std::make_unique<CrashState>(flushed, std::vector<const DeviceOp*>{writes[p]}));
    }
}

} // namespace

bool MemoryDevice::inRange(std::uint64_t offset, std::size_t length)
{
    if (offset <= bytes_.size() && length <= bytes_.size() - offset) return true;
    lastError_ = "past the end of the device";
    return false;
}

bool MemoryDevice::readAt(std::uint64_t offset, void* data, std::size_t length)
{
    if (!inRange(offset, length)) return false;
    std::memcpy(data, bytes_.data() + offset, length);
    return true;
}

bool MemoryDevice::writeAt(std::uint64_t offset, const void* data, std::size_t length)
{
    if (!inRange(offset, length)) return false;
    std::memcpy(bytes_.data() + offset, data, length);
    return true;
}

bool RecordingDevice::writeAt(std::uint64_t offset, const void* data, std::size_t length)
{
    if (!MemoryDevice::writeAt(offset, data, length)) return false;
    const auto* bytes = static_cast<const unsigned char*>(data);
    log_.push_back({false, offset, std::vector<unsigned char>(bytes, bytes + length)});
    return true;
}

bool RecordingDevice::flush()
{
    log_.push_back({true, 0, {}});
    return true;
}

void forEachCrashState(const std::vector<unsigned char>& before, const std::vector<DeviceOp>& log,
                       std::size_t sampleLimit, const Visit& visit)
{
    std::vector<unsigned char> flushed = before;
    std::size_t flushes = 0;
    for (std::size_t i = 0;;) {
        std::vector<const DeviceOp*> writes;
        std::size_t j = i;
        for (; j < log.size() && !log[j].flush; ++j) writes.push_back(&log[j]);
        visitRun(flushed, writes, flushes == 0 ? "the start" : "flush " + std::to_string(flushes), sampleLimit, visit);
        for (const DeviceOp* w : writes)
            std::copy(w->bytes.begin(), w->bytes.end(), flushed.begin() + static_cast<std::ptrdiff_t>(w->offset));
        if (j == log.size()) return;
        i = j + 1;
        ++flushes;
    }
}

} // namespace wbfs::test
