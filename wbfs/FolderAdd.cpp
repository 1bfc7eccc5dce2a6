// Writing games to a folder drive: the add into a one-disc container, in pieces where the
// file system needs them, under temporary names until the game is complete.
#include "wbfs/ByteOrder.h"
#include "wbfs/Failure.h"
#include "wbfs/FolderDrive.h"
#include "wbfs/FreeTable.h"
#include "platform/FileSystems.h"
#include "wbfs/ToolOutput.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace wbfs {
namespace {

constexpr const char* kTempSuffix = ".tmp";

// A fresh container has room for the largest disc: block 0 plus one block per disc block.
constexpr std::uint64_t kContainerSize = (kWiiSectorsPerDisc / (kContainerBlockSize / kWiiSectorSize) + 1) * kContainerBlockSize;

// Shrinks a container holding one disc to the blocks it uses, as the reference tool leaves its
// files: the head counts only those, and the free table at its new place marks the blocks the
// disc does not use. Returns the new length of the container in bytes.
std::optional<std::uint64_t> trimContainer(Partition& partition, std::string* error)
{
    const Geometry old = partition.geometry();
    auto entry = partition.readDisc(0, error);
    if (!entry) return std::nullopt;
    std::uint32_t last = 0;
    for (std::uint16_t b : entry->blocks) last = std::max<std::uint32_t>(last, b);
    const std::uint32_t blocks = std::max<std::uint32_t>(last + 1, 2);
    const std::uint64_t bytes = std::uint64_t{blocks} * old.blockSize;
    auto g = geometryFromHead(static_cast<std::uint32_t>(bytes >> old.hdSectorShift), old.hdSectorShift, old.blockShift,
                              bytes, error, true);
    if (!g) return std::nullopt;
    platform::BlockDevice& device = partition.device();
    std::vector<unsigned char> zeros(old.freeTableSize, 0);
    std::vector<bool> used(blocks, false);
    for (std::uint16_t b : entry->blocks) used[b] = true;
    FreeTable free(*g);
    for (std::uint32_t block = 1; block < g->blockCount; ++block) free.setFree(block, !used[block]);
    const std::vector<unsigned char> table = free.encode();
    unsigned char count[4];
    writeBe32(count, g->hdSectorCount);
    if (!device.writeAt(old.freeTableOffset(), zeros.data(), zeros.size()) ||
        !device.writeAt(g->freeTableOffset(), table.data(), table.size()) || !device.writeAt(4, count, sizeof count) ||
        !device.flush()) {
        failWith(error, "could not write the WBFS head: " + device.lastError());
        return std::nullopt;
    }
    return bytes;
}

// The words the tool's readers look for when the file system is full.
std::string spaceText(const std::string& why)
{
    return why.find(std::strerror(ENOSPC)) != std::string::npos ? "no space left on device: " + why : why;
}

// Sets a file's length; a file that has it already is left alone (fusefat cannot truncate).
bool setLength(const std::string& path, std::uint64_t length, std::string* error)
{
    std::error_code ec;
    if (fs::file_size(path, ec) == length && !ec) return true;
    if (::truncate(path.c_str(), static_cast<off_t>(length)) == 0) return true;
    return failWith(error, "could not finish " + path + ": " + std::strerror(errno));
}

void removeFiles(const std::vector<std::string>& paths)
{
    for (const std::string& path : paths) ::unlink(path.c_str());
}

} // namespace

std::uint64_t FolderDrive::pieceSize() const
{
    auto fileSystem = platform::fileSystemAt(fs::exists(wbfs_) ? wbfs_ : root_);
    if (!fileSystem || fileSystem->maxFileSize == 0 || fileSystem->maxFileSize >= kContainerSize) return 0;
    // Whole Wii sectors, one sector short of the limit, as the reference tool splits.
    const std::uint64_t limit = ((fileSystem->maxFileSize + 1) / kWiiSectorSize) * kWiiSectorSize - kWiiSectorSize;
    return std::min(limit, kSplitPieceSize);
}

namespace {

// The temporary pieces of a game being added, whose finished container is written through them.
struct TempPieces {
    std::vector<std::string> paths; // the pieces' temporary names, for the largest container
    std::uint64_t split = 0;        // the piece size; 0 for one file
};

// Opens the temporary pieces afresh: some FUSE file systems (fusefat) read back what was
// written only after the file that wrote it was closed.
std::unique_ptr<platform::RawDevice> openTemps(const TempPieces& temps, std::string* why)
{
    return platform::RawDevice::openPieces(temps.paths, temps.split ? temps.split : kContainerSize, kContainerSize,
                                           platform::RawDevice::Access::ReadWrite, why);
}

std::unique_ptr<Partition> reopen(const TempPieces& temps, std::string* why)
{
    auto fresh = openTemps(temps, why);
    return fresh ? Partition::open(std::move(fresh), why) : nullptr;
}

// Formats a container in the pieces, adds the disc to it and trims it to the blocks it uses.
// Returns the container's length in bytes.
std::optional<std::uint64_t> writeContainer(const TempPieces& temps, std::unique_ptr<platform::RawDevice> device,
                                            DiscReader& disc, const StoragePlan& plan, const ProgressFn& progress,
                                            std::string* why)
{
    // The container reaches into block 1 before block 0 is written: fusefat loses writes
    // into the last cluster of a file that do not make the file longer, and the free table
    // sits at the end of block 0. Block 1 is the disc's first block and is written anyway.
    const std::vector<unsigned char> zeros(64u << 10, 0);
    if (!device->writeAt(kContainerBlockSize, zeros.data(), zeros.size())) {
        *why = "write error: " + device->lastError();
        return std::nullopt;
    }
    if (!Partition::format(*device, why)) return std::nullopt;
    device.reset();
    std::uint32_t slot = 0;
    auto partition = reopen(temps, why);
    if (!partition || !partition->addDisc(disc, plan, progress, &slot, why)) return std::nullopt;
    partition.reset();
    partition = reopen(temps, why);
    if (!partition) return std::nullopt;
    return trimContainer(*partition, why);
}

// Gives the finished pieces of a container of length bytes their names, the first piece at
// the very end, so that no loader ever lists a half-written game; deletes the pieces it does
// not need.
bool publishPieces(const TempPieces& temps, const std::string& first, std::uint64_t length, std::string* why)
{
    const std::uint64_t split = temps.split;
    const std::size_t pieces = split ? static_cast<std::size_t>((length + split - 1) / split) : 1;
    if (!setLength(temps.paths[pieces - 1], length - std::uint64_t{pieces - 1} * split, why)) return false;
    for (std::size_t i = pieces; i < temps.paths.size(); ++i) ::unlink(temps.paths[i].c_str());
    for (std::size_t i = pieces; i-- > 0;) {
        if (::rename(temps.paths[i].c_str(), pieceName(first, i).c_str()) != 0) {
            *why = "could not rename " + temps.paths[i] + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

// The disc's game ID and title; an empty ID (with *error) when the disc is no Wii disc or its
// ID cannot name files.
std::string gameIdOf(DiscReader& disc, std::string* title, std::string* error)
{
    unsigned char header[kDiscHeaderBytes];
    const bool read = disc.read(0, header, sizeof header);
    if (!read || !hasWiiMagic(header)) {
        failWith(error, read ? "not a Wii disc (no Wii disc magic)" : "read error: " + disc.lastError());
        return {};
    }
    const std::string id = discId(header);
    for (char c : id) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            failWith(error, "the disc's game ID is not a file name");
            return {};
        }
    }
    *title = titleToUtf8(discTitleBytes(header));
    return id;
}

} // namespace

bool FolderDrive::addDisc(DiscReader& disc, const StoragePlan& plan, const ProgressFn& progress,
                          std::string* written, std::string* error)
{
    std::string title;
    const std::string id = gameIdOf(disc, &title, error);
    if (id.empty()) return false;
    for (const FolderGame& game : scan().games)
        if (game.id == id) return failWith(error, "disc " + id + " is already on this drive: " + game.pieces[0]);
    std::error_code ec;
    const fs::path folder = fs::path(wbfs_) / gameFolderName(title, id);
    fs::create_directories(folder, ec);
    if (ec) return failWith(error, "unable to open disc file " + folder.string() + ": " + ec.message());
    const std::string first = (folder / (id + ".wbfs")).string();
    TempPieces temps;
    temps.split = pieceSize();
    const std::size_t count = temps.split ? static_cast<std::size_t>((kContainerSize + temps.split - 1) / temps.split) : 1;
    for (std::size_t i = 0; i < count; ++i) temps.paths.push_back(pieceName(first, i) + kTempSuffix);
    removeFiles(temps.paths);
    std::string why;
    auto device = openTemps(temps, &why);
    if (!device) return failWith(error, "unable to open disc file " + first + ": " + why);
    const auto length = writeContainer(temps, std::move(device), disc, plan, progress, &why);
    if (!length || !publishPieces(temps, first, *length, &why)) {
        removeFiles(temps.paths);
        if (fs::is_empty(folder, ec)) fs::remove(folder, ec);
        return failWith(error, spaceText(why));
    }
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)::fsync(dir); // the renames on the medium; some file systems cannot, which is fine
        ::close(dir);
    }
    if (written) *written = first;
    return true;
}

} // namespace wbfs
