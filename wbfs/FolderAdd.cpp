// Writing games to a folder drive: the add into a one-disc container and the title rename.
#include "wbfs/ByteOrder.h"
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

bool fail(std::string* error, const std::string& text)
{
    if (error) *error = text;
    return false;
}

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
        fail(error, "could not write the WBFS head: " + device.lastError());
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
    return fail(error, "could not finish " + path + ": " + std::strerror(errno));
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

bool FolderDrive::addDisc(DiscReader& disc, const StoragePlan& plan, const ProgressFn& progress,
                          std::string* written, std::string* error)
{
    unsigned char header[kDiscHeaderBytes];
    if (!disc.read(0, header, sizeof header)) return fail(error, "read error: " + disc.lastError());
    if (!hasWiiMagic(header)) return fail(error, "not a Wii disc (no Wii disc magic)");
    const std::string id = discId(header);
    for (char c : id)
        if (!std::isalnum(static_cast<unsigned char>(c))) return fail(error, "the disc's game ID is not a file name");
    for (const FolderGame& game : scan().games)
        if (game.id == id) return fail(error, "disc " + id + " is already on this drive: " + game.pieces[0]);
    std::error_code ec;
    const fs::path folder = fs::path(wbfs_) / gameFolderName(titleToUtf8(discTitleBytes(header)), id);
    fs::create_directories(folder, ec);
    if (ec) return fail(error, "unable to open disc file " + folder.string() + ": " + ec.message());
    const std::string first = (folder / (id + ".wbfs")).string();
    const std::uint64_t split = pieceSize();
    const std::size_t count = split ? static_cast<std::size_t>((kContainerSize + split - 1) / split) : 1;
    std::vector<std::string> temps;
    for (std::size_t i = 0; i < count; ++i) temps.push_back(pieceName(first, i) + kTempSuffix);
    removeFiles(temps);
    std::string why;
    // Each step closes the pieces and opens them afresh: some FUSE file systems (fusefat)
    // read back what was written only after the file that wrote it was closed.
    auto openTemps = [&]() {
        return platform::RawDevice::openPieces(temps, split ? split : kContainerSize, kContainerSize,
                                               platform::RawDevice::Access::ReadWrite, &why);
    };
    auto reopen = [&]() -> std::unique_ptr<Partition> {
        auto fresh = openTemps();
        return fresh ? Partition::open(std::move(fresh), &why) : nullptr;
    };
    auto device = openTemps();
    if (!device) return fail(error, "unable to open disc file " + first + ": " + why);
    std::unique_ptr<Partition> partition;
    std::optional<std::uint64_t> length;
    std::uint32_t slot = 0;
    // The container reaches into block 1 before block 0 is written: fusefat loses writes
    // into the last cluster of a file that do not make the file longer, and the free table
    // sits at the end of block 0. Block 1 is the disc's first block and is written anyway.
    const std::vector<unsigned char> zeros(64u << 10, 0);
    bool ok = device->writeAt(kContainerBlockSize, zeros.data(), zeros.size());
    if (!ok) why = "write error: " + device->lastError();
    if (ok) ok = Partition::format(*device, &why);
    device.reset();
    if (ok) ok = (partition = reopen()) != nullptr;
    if (ok) ok = partition->addDisc(disc, plan, progress, &slot, &why);
    partition.reset();
    if (ok) ok = (partition = reopen()) != nullptr;
    if (ok) ok = (length = trimContainer(*partition, &why)).has_value();
    partition.reset();
    // The finished pieces get their names last, the first piece at the very end, so that
    // no loader ever lists a half-written game.
    const std::size_t pieces = ok && split ? static_cast<std::size_t>((*length + split - 1) / split) : 1;
    if (ok) ok = setLength(temps[pieces - 1], *length - std::uint64_t{pieces - 1} * (split ? split : 0), &why);
    for (std::size_t i = pieces; ok && i < count; ++i) ::unlink(temps[i].c_str());
    for (std::size_t i = pieces; ok && i-- > 0;) {
        if (::rename(temps[i].c_str(), pieceName(first, i).c_str()) != 0) {
            why = "could not rename " + temps[i] + ": " + std::strerror(errno);
            ok = false;
        }
    }
    if (!ok) {
        removeFiles(temps);
        if (fs::is_empty(folder, ec)) fs::remove(folder, ec);
        return fail(error, spaceText(why));
    }
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)::fsync(dir); // the renames on the medium; some file systems cannot, which is fine
        ::close(dir);
    }
    if (written) *written = first;
    return true;
}

namespace {

// The title bytes a disc header holds for a UTF-8 title: Latin-1, '?' for what it cannot hold.
std::string titleBytesOf(const std::string& utf8)
{
    std::string out;
    for (std::size_t i = 0; i < utf8.size() && out.size() < kTitleLength;) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t cp = length == 1 ? c : static_cast<char32_t>(c & (0x3F >> (length - 1)));
        for (std::size_t k = 1; k < length && i + k < utf8.size(); ++k) cp = (cp << 6) | static_cast<char32_t>(utf8[i + k] & 0x3F);
        const bool control = cp < 0x20 || (cp >= 0x7F && cp < 0xA0);
        out += control ? ' ' : cp < 0x100 ? static_cast<char>(cp) : '?';
        i += length;
    }
    return out;
}

} // namespace

bool FolderDrive::renameGame(const FolderGame& game, const std::string& titleUtf8, std::string* error)
{
    const std::string bytes = titleBytesOf(titleUtf8);
    if (bytes.find_first_not_of(' ') == std::string::npos) return fail(error, "the new title is empty");
    auto partition = openGame(game, platform::RawDevice::Access::ReadWrite, error);
    if (!partition) return false;
    auto entry = partition->readDisc(0, error);
    if (!entry) return false;
    unsigned char title[kTitleLength] = {};
    std::memcpy(title, bytes.data(), bytes.size());
    platform::BlockDevice& device = partition->device();
    const Geometry& g = partition->geometry();
    // The disc's own header in its first block, then the copy in the disc info that lists read.
    if (!entry->blocks.empty() && entry->blocks[0] != 0 &&
        !device.writeAt(std::uint64_t{entry->blocks[0]} * g.blockSize + kTitleOffset, title, sizeof title))
        return fail(error, "could not write the title: " + device.lastError());
    if (!device.writeAt(g.discInfoOffset(0) + kTitleOffset, title, sizeof title) || !device.flush())
        return fail(error, "could not write the title: " + device.lastError());
    partition.reset();
    const fs::path folder(game.folder);
    if (folder.lexically_normal() == fs::path(wbfs_).lexically_normal()) return true; // a flat file keeps its name
    const fs::path renamed = folder.parent_path() / gameFolderName(titleToUtf8(bytes), game.id);
    if (renamed == folder) return true;
    std::error_code ec;
    if (fs::exists(renamed, ec)) return fail(error, "the title is renamed, but the folder stays: " + renamed.string() + " exists");
    // The pieces move one by one into a new folder, the first piece last; folder renames
    // lose the folder's files on fusefat.
    fs::create_directory(renamed, ec);
    for (std::size_t i = game.pieces.size(); !ec && i-- > 0;)
        fs::rename(game.pieces[i], renamed / fs::path(game.pieces[i]).filename(), ec);
    if (ec) return fail(error, "the title is renamed, but the files could not move to " + renamed.string() + ": " + ec.message());
    if (fs::is_empty(folder, ec)) fs::remove(folder, ec);
    return true;
}

} // namespace wbfs
