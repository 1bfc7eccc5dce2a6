/*
 * Reads a RAR archive entry by entry, across its volumes, behind open, readHeader and processFile.
 * readHeader moves to the next entry that begins in the volumes read and fills the caller's
 * header; processFile then skips, tests or extracts that entry's data, and havePiece_ tells
 * whether this is still to be done. At the end of a volume openVolume puts the next one in
 * volume_. Passwords and missing volumes are asked for through the owner's callback, so it has to
 * be set before a call that may need it.
 */
#include "unrar/RarArchive.h"

#include "unrar/RarEntryOutput.h"
#include "unrar/RarText.h"
#include "unrar/RarVolumes.h"

#include <archive.h>
#include <archive_entry.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <vector>

namespace unrar {
namespace {

// How often the owner is asked for one missing volume; with the first try that makes up to nine
// attempts to open it.
constexpr int kVolumeAsks = 8;

// size includes the terminator and must be at least 1, or size - 1 would wrap. Longer text is cut.
void copyText(char* out, std::size_t size, const std::string& text)
{
    const std::size_t n = std::min(size - 1, text.size());
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

// size counts wide characters, not bytes, and includes the terminator. nextCodePoint moves i
// forward through the UTF-8 text.
void copyWide(wchar_t* out, std::size_t size, const std::string& text)
{
    std::size_t o = 0;
    std::size_t i = 0;
    while (i < text.size() && o + 1 < size)
        out[o++] = static_cast<wchar_t>(nextCodePoint(text, i));
    out[o] = L'\0';
}

std::uint32_t dosTimeOf(const FileHeader& f, Format format)
{
    // RAR 4 headers hold DOS time already and 0 stays 0; otherwise dosTime holds Unix seconds,
    // which are packed below as local time.
    if (format == Format::Rar4 || f.dosTime == 0)
        return f.dosTime;
    const std::time_t t = static_cast<std::time_t>(f.dosTime);
    std::tm local {};
    localtime_r(&t, &local);
    // DOS time counts years from 1980 and seconds in twos: 2024-03-05 10:20:30 packs 44, 3, 5, 10,
    // 20 and 15 into 0x5865528F.
    return static_cast<std::uint32_t>(((local.tm_year - 80) << 25) | ((local.tm_mon + 1) << 21) | (local.tm_mday << 16)
                                      | (local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
}

} // namespace

Archive::Archive() = default;

Archive::~Archive()
{
    if (reader_ != nullptr)
        archive_read_free(reader_);
}

int Archive::open(const std::string& path, unsigned openMode, unsigned opFlags)
{
    // Kept because openVolume derives the names of later volumes from the first path, not from the
    // current one.
    firstPath_ = path;
    openMode_ = openMode;
    opFlags_ = opFlags;
    volume_ = std::make_unique<VolumeReader>();
    const int r = volume_->open(path);
    if (r != ERAR_SUCCESS)
        return r;
    main_ = volume_->main();
    return ERAR_SUCCESS;
}

void Archive::setCallback(UNRARCALLBACK function, LPARAM userData)
{
    callback_ = function;
    userData_ = userData;
}

int Archive::callback(unsigned message, LPARAM p1, LPARAM p2)
{
    return callback_ != nullptr ? callback_(message, userData_, p1, p2) : 0;
}

// A password once given is kept and reused for later entries and volumes. A refusal is not kept,
// so the next need asks again.
std::optional<std::string> Archive::askPassword()
{
    if (password_)
        return password_;
    if (callback_ == nullptr)
        return std::nullopt;
    std::vector<char> buffer(512, '\0');
    const int answer = callback(UCM_NEEDPASSWORD, reinterpret_cast<LPARAM>(buffer.data()),
                                static_cast<LPARAM>(buffer.size()));
    // The owner may have filled the whole buffer, so the end is forced before it is read as a
    // string.
    buffer.back() = '\0';
    if (answer == -1 || buffer[0] == '\0')
        return std::nullopt;
    password_ = std::string(buffer.data());
    std::fill(buffer.begin(), buffer.end(), '\0');
    return password_;
}

int Archive::nextBlock(Block& block)
{
    const int r = volume_->next(block, [this] { return askPassword(); });
    // main_ describes the first volume: it is taken again after each block read there and left
    // alone once a later volume is in use.
    if (volumeIndex_ == 0)
        main_ = volume_->main();
    return r;
}

// Opens the volume `index` after the first, asking the owner while it is missing, and tells the
// owner when it is open.
int Archive::openVolume(unsigned index)
{
    std::string name = laterVolumeName(firstPath_, index);
    if (name.empty())
        return ERAR_EOPEN;
    // The first round tries the derived name; after a failure the owner is asked and the name left
    // in the buffer is tried next. The last round gives up without asking.
    for (int ask = 0; ask <= kVolumeAsks; ++ask) {
        auto next = std::make_unique<VolumeReader>();
        if (next->open(name) == ERAR_SUCCESS) {
            // Carries the header password over, so that encrypted headers in the next volume don't
            // need a new question.
            if (volume_ && volume_->headerPassword())
                next->setHeaderPassword(*volume_->headerPassword());
            std::vector<char> buffer(1024, '\0');
            copyText(buffer.data(), buffer.size(), name);
            // The owner is told before volume_ is replaced, so an answer of -1 leaves the current
            // volume in place.
            if (callback(UCM_CHANGEVOLUME, reinterpret_cast<LPARAM>(buffer.data()), RAR_VOL_NOTIFY) == -1)
                return ERAR_EOPEN;
            if (next->format() != volume_->format())
                return ERAR_BAD_ARCHIVE;
            volume_ = std::move(next);
            volumeIndex_ = index;
            return ERAR_SUCCESS;
        }
        if (callback_ == nullptr || ask == kVolumeAsks)
            break;
        std::vector<char> buffer(1024, '\0');
        copyText(buffer.data(), buffer.size(), name);
        if (callback(UCM_CHANGEVOLUME, reinterpret_cast<LPARAM>(buffer.data()), RAR_VOL_ASK) == -1)
            return ERAR_EOPEN;
        buffer.back() = '\0';
        name = buffer.data();
    }
    return ERAR_EOPEN;
}

int Archive::readHeader(RARHeaderDataEx& header)
{
    // The caller went on without processing the last entry; its data has to be passed over first
    // to reach the next header.
    if (havePiece_) {
        const int skipped = processFile(RAR_SKIP, nullptr, nullptr);
        if (skipped != ERAR_SUCCESS)
            return skipped;
    }
    while (true) {
        if (ended_)
            return ERAR_END_ARCHIVE;
        Block block;
        const int r = nextBlock(block);
        if (r == ERAR_END_ARCHIVE || (r == ERAR_SUCCESS && block.kind == Block::Kind::End)) {
            // An end block says itself whether another volume follows. Where the blocks just run
            // out, the first volume's main header decides: if it belongs to a set, the next volume
            // is tried.
            const bool more = r == ERAR_SUCCESS ? block.moreVolumes : main_.volume;
            if (!more) {
                ended_ = true;
                return ERAR_END_ARCHIVE;
            }
            const int opened = openVolume(volumeIndex_ + 1);
            if (opened != ERAR_SUCCESS) {
                ended_ = true;
                // Without the end block's word, a missing next volume is the plain end.
                return r == ERAR_END_ARCHIVE ? ERAR_END_ARCHIVE : opened;
            }
            continue;
        }
        if (r != ERAR_SUCCESS)
            return r;
        // A piece continued from a volume before the one opened first: not an entry of ours.
        if (block.file.splitBefore)
            continue;
        piece_ = block.file;
        entry_ = block.file;
        havePiece_ = true;
        ++entryOrdinal_;
        break;
    }
    std::memset(&header, 0, sizeof header);
    copyText(header.ArcName, sizeof header.ArcName, volume_->path());
    copyWide(header.ArcNameW, 1024, volume_->path());
    copyText(header.FileName, sizeof header.FileName, entry_.name);
    copyWide(header.FileNameW, 1024, entry_.name);
    header.Flags = (entry_.splitAfter ? RHDF_SPLITAFTER : 0u) | (entry_.encrypted ? RHDF_ENCRYPTED : 0u)
                   | (entry_.solid ? RHDF_SOLID : 0u) | (entry_.directory ? RHDF_DIRECTORY : 0u);
    // 64-bit sizes are split in two halves: 5 GiB gives 0x40000000 here and 1 in PackSizeHigh.
    header.PackSize = static_cast<unsigned>(entry_.packSize);
    header.PackSizeHigh = static_cast<unsigned>(entry_.packSize >> 32);
    header.UnpSize = static_cast<unsigned>(entry_.unpSize);
    header.UnpSizeHigh = static_cast<unsigned>(entry_.unpSize >> 32);
    // RAR 5.0 numbers Unix as 1; callers get the older numbering, 3 for Unix and 2 for Windows.
    header.HostOS = volume_->format() == Format::Rar5 ? (entry_.hostOs == 1 ? 3u : 2u) : entry_.hostOs;
    header.FileCRC = entry_.crc;
    header.FileTime = dosTimeOf(entry_, volume_->format());
    header.UnpVer = entry_.unpVer;
    header.Method = entry_.method;
    header.FileAttr = entry_.attr;
    header.DictSize = entry_.dictionaryBits;
    return ERAR_SUCCESS;
}

int Archive::processFile(int operation, const char* destPath, const char* destName)
{
    if (!havePiece_)
        return ERAR_END_ARCHIVE;
    // An archive opened for listing passes over the data whatever operation the caller asks for.
    if (openMode_ == RAR_OM_LIST || openMode_ == RAR_OM_LIST_INCSPLIT)
        operation = RAR_SKIP;
    if (operation != RAR_SKIP && operation != RAR_TEST && operation != RAR_EXTRACT)
        operation = RAR_SKIP;
    int result = ERAR_SUCCESS;
    if (operation == RAR_SKIP || entry_.directory || entry_.link) {
        // Even an entry with nothing to extract has its pieces walked, so that the next readHeader
        // starts behind them.
        result = walkPieces(RAR_SKIP, -1);
        havePiece_ = false;
        if (result == ERAR_SUCCESS && operation == RAR_EXTRACT) {
            // Links are never made: one could point anywhere, and later entries written through it.
            if (entry_.link)
                return ERAR_ECREATE;
            return makeDirectoryEntry(entry_.name, destPath, destName);
        }
        return result;
    }
    OutputFile out;
    if (operation == RAR_EXTRACT) {
        result = out.create(entry_.name, destPath, destName);
        if (result != ERAR_SUCCESS) {
            // The file could not be made, but its data still has to be passed over for the next
            // entry to be found. The caller gets the creation error, not the result of the skip.
            walkPieces(RAR_SKIP, -1);
            havePiece_ = false;
            return result;
        }
    }
    result = extractData(operation, out.fd());
    havePiece_ = false;
    // The argument says whether to keep the file: after success, or after a failure if the owner
    // set ROADOF_KEEPBROKEN. An extraction error takes precedence over one from finishing.
    const int closed = out.finish(result == ERAR_SUCCESS || (opFlags_ & ROADOF_KEEPBROKEN) != 0);
    return result != ERAR_SUCCESS ? result : closed;
}

} // namespace unrar
