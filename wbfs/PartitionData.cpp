#include "wbfs/PartitionData.h"

#include <algorithm>
#include <cstring>

namespace wbfs {

bool PartitionData::loadCluster(std::uint64_t cluster)
{
    if (cluster == loaded_) return true;
    cluster_.resize(kClusterSize);
    loaded_ = UINT64_MAX;
    if (!disc_.read(dataStart_ + cluster * kClusterSize, cluster_.data(), kClusterSize)) {
        readFailed_ = true;
        return false;
    }
    if (titleKey_ &&
        !decryptAes128Cbc(*titleKey_, cluster_.data() + 0x3D0, cluster_.data() + kClusterHashBytes,
                          cluster_.data() + kClusterHashBytes, kClusterDataBytes))
        return false;
    loaded_ = cluster;
    return true;
}

bool PartitionData::read(std::uint64_t offset, void* out, std::size_t length)
{
    if (offset > size() || length > size() - offset) return false;
    auto* bytes = static_cast<unsigned char*>(out);
    while (length > 0) {
        const std::uint64_t cluster = offset / kClusterDataBytes;
        const std::uint64_t within = offset % kClusterDataBytes;
        const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(length, kClusterDataBytes - within));
        if (!loadCluster(cluster)) return false;
        std::memcpy(bytes, cluster_.data() + kClusterHashBytes + within, piece);
        bytes += piece;
        offset += piece;
        length -= piece;
    }
    return true;
}

} // namespace wbfs
