// A plain Wii disc image (.iso) as the tool's estimate reads it: the disc header (ID, magic,
// title), the partition info and tables, and the partition headers they point at.
//
// Input layout, so that a short input reaches every structure: bytes 0-255 are the disc header
// at 0, bytes 256-511 go to the partition info at 0x40000 (its tables usually follow at 0x40020),
// and the rest starts at 0x50000, where the first partition's header usually is. The image is
// 16 MiB, sparse: the estimate also meets blocks that are holes.
#include "fuzz/FuzzSupport.h"
#include "wbfs/DiscReader.h"
#include "wbfs/StoragePlan.h"
#include "wbfs/WiiDisc.h"

#include <algorithm>

namespace {

struct Window {
    std::size_t from;  // input offset
    std::size_t size;  // bytes, 0 = to the end of the input
    std::uint64_t at;  // image offset
};
constexpr std::uint64_t kImageSize = 16u << 20;
constexpr Window kWindows[] = {{0, 0x100, 0}, {0x100, 0x100, 0x40000}, {0x200, 0, 0x50000}};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string& partition = fuzz::emptyPartitionPath();
    fuzz::MemoryFile image;
    for (const Window& w : kWindows) {
        if (w.from >= size) break;
        const std::size_t n = w.size == 0 ? size - w.from : std::min(w.size, size - w.from);
        image.write(w.at, data + w.from, n);
    }
    if (size >= wbfs::kDiscHeaderBytes) image.resize(kImageSize);

    fuzz::runToolQuietly({partition, "estimate", image.path()});
    fuzz::runToolQuietly({partition, "estimate", image.path(), "all"});

    auto disc = wbfs::openDiscImage(image.path(), nullptr);
    if (!disc) return 0;
    (void)wbfs::hasPartitions(*disc);
    for (auto selection : {wbfs::PartitionSelection::GamePartitions, wbfs::PartitionSelection::All}) {
        wbfs::CommonKeys noKeys;
        auto plan = wbfs::planStorage(*disc, selection, noKeys, nullptr);
        if (!plan) continue;
        for (const auto* ranges : {&plan->probed, &plan->used})
            for (const wbfs::DiscRange& range : *ranges)
                if (range.begin > range.end) __builtin_trap(); // a range never runs backwards
    }
    return 0;
}
