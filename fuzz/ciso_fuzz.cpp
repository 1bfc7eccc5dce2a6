// A CISO image as the tool reads it (header, block map, stored blocks) and as Kestrom's ISO
// list reads its header (ID and title of the first stored block, the file's size).
//
// Input layout: an input of 32 KiB or more is the file as it stands. A shorter one keeps the
// map short: bytes 0-127 are the start of the header (magic, block size, the first 120 map
// entries), bytes 128-255 its last 128 map entries (the map between them is 0), and the rest
// is the stored data from 0x8000 on.
#include "fuzz/FuzzSupport.h"
#include "kestrom/isolist/IsoScan.h"
#include "wbfs/CisoReader.h"
#include "wbfs/StoragePlan.h"
#include "wbfs/WiiDisc.h"

#include <QString>

#include <algorithm>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::ensureQtApplication();
    fuzz::MemoryFile image;
    if (size >= wbfs::kCisoHeaderSize) {
        image.write(0, data, size);
    } else {
        const std::size_t start = std::min<std::size_t>(size, 0x80);
        const std::size_t head = std::min<std::size_t>(size, 0x100);
        image.write(0, data, start);
        image.write(wbfs::kCisoHeaderSize - 0x80, data + start, head - start);
        image.resize(wbfs::kCisoHeaderSize);
        image.write(wbfs::kCisoHeaderSize, data + head, size - head);
    }

    const std::string& partition = fuzz::emptyPartitionPath();
    fuzz::runToolQuietly({partition, "estimate", image.path()});
    fuzz::runToolQuietly({partition, "estimate", image.path(), "all"});
    (void)kestrom::readCisoHeader(QString::fromStdString(image.path()));

    auto disc = wbfs::openDiscImage(image.path(), nullptr);
    if (!disc) return 0;
    // Reads that start inside one block and end in the next, at the start and near the end.
    std::vector<unsigned char> buffer(0x9000);
    const std::uint64_t end = disc->size();
    for (std::uint64_t at : {std::uint64_t{0}, std::uint64_t{0x7800}, end - std::min<std::uint64_t>(end, 0x800), end})
        (void)disc->read(at, buffer.data(), buffer.size());
    (void)disc->mayHoldData(0, disc->size());
    wbfs::CommonKeys noKeys;
    (void)wbfs::planStorage(*disc, wbfs::PartitionSelection::All, noKeys, nullptr);
    return 0;
}
