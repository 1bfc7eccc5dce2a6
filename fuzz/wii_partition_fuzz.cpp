// A Wii disc with partitions as the storage plan reads it for a scrubbed copy: the partition
// tables, a partition's header (ticket with its title key and key index, TMD, certificates and
// H3 offsets, the data's place and size), the key files in the application folder, and the
// file system inside the partition's data (boot block, apploader, main executable, FST), read
// through the clusters and decrypted with the title key.
//
// Input layout: byte 0 holds options (bit 0: the partition's data is stored encrypted; bits
// 1-2: the key files hold the key, another key, 15 bytes, or are folders; bit 3: game
// partitions only). Bytes 1-32 are the partition info at 0x40000, bytes 33-64 the table
// entries at 0x40020, the next 0x2C0 bytes the header of a partition at 0x50000, and the rest
// is the partition's plain data. The data is laid into clusters from where that header puts
// it, and when encrypted it is encrypted here with the title key the header's ticket gives
// under the fuzz key, so that the reader decrypts it back and the walk sees the input's
// bytes. Its first 256 bytes are also the disc header at 0. The key is a made-up one.
#include "fuzz/FuzzSupport.h"
#include "wbfs/ByteOrder.h"
#include "wbfs/DiscCrypto.h"
#include "wbfs/DiscReader.h"
#include "wbfs/PartitionData.h"
#include "wbfs/StoragePlan.h"
#include "wbfs/WiiDisc.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

constexpr std::size_t kMaxInput = 1u << 20;
constexpr std::uint64_t kPartitionAt = 0x50000;
constexpr std::uint64_t kMaxImage = std::uint64_t{9} << 30; // above a dual-layer disc
constexpr wbfs::AesBlock kFuzzKey = {'k', 'e', 's', 't', 'r', 'o', 'm', '-', 'f', 'u', 'z', 'z', '-', 'k', 'e', 'y'};
constexpr wbfs::AesBlock kOtherKey = {'a', 'n', 'o', 't', 'h', 'e', 'r', '-', 'f', 'u', 'z', 'z', '-', 'k', 'e', 'y'};

// The key files of both key indexes in folder, in one of four forms.
void writeKeyFiles(const std::string& folder, unsigned form)
{
    for (unsigned index = 0; index < 2; ++index) {
        const std::string path = folder + "/" + wbfs::CommonKeys::fileName(index);
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
        if (form == 3) {
            std::filesystem::create_directory(path, ec);
            continue;
        }
        const wbfs::AesBlock& key = form == 1 ? kOtherKey : kFuzzKey;
        fuzz::writeWholeFile(path, key.data(), form == 2 ? key.size() - 1 : key.size());
    }
}

// The title key the header's ticket gives under the fuzz key.
wbfs::AesBlock titleKeyOf(const unsigned char* header)
{
    unsigned char iv[16] = {};
    std::memcpy(iv, header + 0x1DC, 8);
    wbfs::AesBlock title{};
    if (!wbfs::decryptAes128Cbc(kFuzzKey, iv, header + 0x1BF, title.data(), title.size())) __builtin_trap();
    return title;
}

// Lays data into clusters from dataStart: zero hashes, then 0x7C00 bytes of data each.
void writeClusters(fuzz::MemoryFile& image, std::uint64_t dataStart, const std::uint8_t* data, std::size_t size,
                   const wbfs::AesBlock* titleKey)
{
    std::vector<unsigned char> cluster(wbfs::kClusterSize);
    for (std::size_t at = 0, n = 0; at < size; at += wbfs::kClusterDataBytes, ++n) {
        std::fill(cluster.begin(), cluster.end(), 0);
        const std::size_t piece = std::min<std::size_t>(wbfs::kClusterDataBytes, size - at);
        unsigned char* body = cluster.data() + wbfs::kClusterHashBytes;
        std::memcpy(body, data + at, piece);
        if (titleKey && !wbfs::encryptAes128Cbc(*titleKey, cluster.data() + 0x3D0, body, body, wbfs::kClusterDataBytes))
            __builtin_trap();
        image.write(dataStart + n * wbfs::kClusterSize, cluster.data(), cluster.size());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    constexpr std::size_t kHeaderAt = 1 + 0x40;
    constexpr std::size_t kDataAt = kHeaderAt + wbfs::kPartitionHeaderBytes;
    if (size < kDataAt || size > kMaxInput) return 0;
    const unsigned char options = data[0];
    const unsigned char* header = data + kHeaderAt;
    const std::uint8_t* plain = data + kDataAt;
    const std::size_t plainSize = size - kDataAt;

    fuzz::MemoryFile image;
    image.write(0, plain, std::min<std::size_t>(plainSize, wbfs::kDiscHeaderBytes));
    image.write(0x40000, data + 1, 0x40);
    image.write(kPartitionAt, header, wbfs::kPartitionHeaderBytes);
    const std::uint64_t dataStart = kPartitionAt + (std::uint64_t{wbfs::readBe32(header + 0x2B8)} << 2);
    const std::uint64_t dataSize = std::uint64_t{wbfs::readBe32(header + 0x2BC)} << 2;
    if (dataStart + plainSize < kMaxImage) {
        wbfs::AesBlock title{};
        if ((options & 1) != 0) title = titleKeyOf(header);
        writeClusters(image, dataStart, plain, plainSize, (options & 1) != 0 ? &title : nullptr);
    }
    image.resize(std::max<std::uint64_t>(kPartitionAt + wbfs::kPartitionHeaderBytes,
                                         std::min(dataStart + dataSize, kMaxImage)));

    const std::string& folder = fuzz::privateFolder();
    writeKeyFiles(folder, (options >> 1) & 3);
    auto disc = wbfs::openDiscImage(image.path(), nullptr);
    if (!disc) return 0;
    const auto selection = (options & 8) != 0 ? wbfs::PartitionSelection::GamePartitions : wbfs::PartitionSelection::All;
    wbfs::CommonKeys keys({folder});
    std::string error;
    auto plan = wbfs::planStorage(*disc, selection, keys, &error);
    if (plan) {
        for (const auto* ranges : {&plan->probed, &plan->used})
            for (const wbfs::DiscRange& range : *ranges)
                if (range.begin > range.end) __builtin_trap(); // a range never runs backwards
    }
    // The tool's estimate finds the same key files in its application folder.
    std::vector<std::string> estimate{fuzz::emptyPartitionPath(), "estimate", image.path()};
    if ((options & 8) == 0) estimate.push_back("all");
    fuzz::runToolQuietly(estimate);
    return 0;
}
