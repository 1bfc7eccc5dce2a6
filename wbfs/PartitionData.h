#pragma once
#include "wbfs/DiscCrypto.h"
#include "wbfs/DiscReader.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace wbfs {

// A Wii partition stores its data in clusters of 0x8000 bytes on the disc: 0x400 bytes of
// hashes, then 0x7C00 bytes of data. Offsets into "the partition's data" count those data
// bytes only.
inline constexpr std::uint64_t kClusterSize = 0x8000;
inline constexpr std::uint64_t kClusterHashBytes = 0x400;
inline constexpr std::uint64_t kClusterDataBytes = 0x7C00;

// Read access to the data of one partition. With a title key each cluster's data is
// decrypted (AES-128-CBC, the IV at 0x3D0 of the cluster's encrypted hash block); without
// one the partition is read as stored (partitions written decrypted).
class PartitionData {
public:
    // dataStart is the disc offset of the first cluster, dataSize the bytes of clusters.
    PartitionData(DiscReader& disc, std::uint64_t dataStart, std::uint64_t dataSize, std::optional<AesBlock> titleKey)
        : disc_(disc), dataStart_(dataStart), clusters_(dataSize / kClusterSize), titleKey_(titleKey)
    {
    }
    // Bytes of data the partition holds.
    std::uint64_t size() const { return clusters_ * kClusterDataBytes; }
    // Reads length bytes at offset of the data; false when the range passes size() or the
    // disc cannot be read (then readFailed() is true and disc.lastError() says why).
    bool read(std::uint64_t offset, void* out, std::size_t length);
    bool readFailed() const { return readFailed_; }

private:
    bool loadCluster(std::uint64_t cluster);

    DiscReader& disc_;
    std::uint64_t dataStart_;
    std::uint64_t clusters_;
    std::optional<AesBlock> titleKey_;
    std::vector<unsigned char> cluster_;
    std::uint64_t loaded_ = UINT64_MAX;
    bool readFailed_ = false;
};

} // namespace wbfs
