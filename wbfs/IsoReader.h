#pragma once
#include "platform/RawDevice.h"
#include "wbfs/DiscReader.h"

namespace wbfs {

// A plain disc image file. Holes of a sparse file are known to hold zeros without reading.
class IsoReader final : public DiscReader {
public:
    explicit IsoReader(std::unique_ptr<platform::RawDevice> file);
    std::uint64_t size() const override { return file_->size(); }
    bool read(std::uint64_t offset, void* data, std::size_t length) override;
    bool mayHoldData(std::uint64_t offset, std::uint64_t length) override;
    int plainFileAt(std::uint64_t offset, std::uint64_t* fileOffset) override
    {
        *fileOffset = offset;
        return file_->fd();
    }
    const char* formatName() const override { return "ISO"; }

private:
    std::unique_ptr<platform::RawDevice> file_;
};

} // namespace wbfs
