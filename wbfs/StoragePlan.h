#pragma once
#include "wbfs/DiscCrypto.h"
#include "wbfs/DiscReader.h"
#include "wbfs/WiiDisc.h"

#include <optional>
#include <string>
#include <vector>

namespace wbfs {

// Which bytes of a disc a stored copy keeps, in disc offsets, before they are mapped to WBFS
// blocks.
struct StoragePlan {
    // Kept where they hold data: a block of them that is all zeros is left out. The system
    // area, and partitions stored whole.
    std::vector<DiscRange> probed;
    // What the partitions' own file systems use, with their headers: kept as they stand,
    // without reading them first.
    std::vector<DiscRange> used;
    // One line for the user when a selected partition is stored whole for a reason the user
    // can change or should know (no usable key, a damaged file system); empty otherwise.
    std::string note;
};

// Plans what a copy of the disc keeps. A disc without partitions keeps everything (probed).
// Otherwise the system area is probed, and each selected partition keeps its header and the
// clusters its file system uses; it is read as stored when it was written decrypted, else
// through its title key, which the common key from keys decrypts and which counts only once
// the partition's own boot block decrypts to the disc's game ID. A partition that cannot be
// read that way, or whose walk does not add up, is kept whole (probed). Reads only the
// partition tables, the headers and the file system tables. Fails with *error when a
// partition table or header is damaged beyond telling the partition's extent, or on a read
// error of the disc.
std::optional<StoragePlan> planStorage(DiscReader& disc, PartitionSelection selection, CommonKeys& keys,
                                       std::string* error);

// The folders searched for key files, in order: the application folder, then the user's
// configuration folder for Kestrom.
std::vector<std::string> keyFolders(const std::string& appFolder);

} // namespace wbfs
