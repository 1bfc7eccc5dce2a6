#pragma once
#include "platform/RawDevice.h"
#include "wbfs/DiscReader.h"

#include <vector>

namespace wbfs {

// Layout of a CISO file: a 32 KiB header ("CISO", little-endian u32 block size, one byte per
// block: 1 stored, 0 absent), then the stored blocks in disc order.
inline constexpr std::uint32_t kCisoHeaderSize = 0x8000;
inline constexpr std::uint32_t kCisoMapSize = kCisoHeaderSize - 8;

class CisoReader final : public DiscReader {
public:
    // Checks the header and map against the file; nullptr with *error when they are bad.
    static std::unique_ptr<CisoReader> open(std::unique_ptr<platform::RawDevice> file,
                                            std::string* error);
    std::uint64_t size() const override { return size_; }
    bool read(std::uint64_t offset, void* data, std::size_t length) override;
    bool mayHoldData(std::uint64_t offset, std::uint64_t length) override;
    const char* formatName() const override { return "CISO"; }

private:
    CisoReader() = default;
    std::unique_ptr<platform::RawDevice> file_;
    std::uint64_t blockSize_ = 0;
    std::uint64_t size_ = 0;
    std::vector<std::int64_t> fileBlock_; // per disc block: index among stored blocks, -1 absent
};

} // namespace wbfs
