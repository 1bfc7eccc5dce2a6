// The data of one entry: its pieces across the volumes, decrypted where needed, stored data
// copied, compressed data through libarchive (Debian's unar as a second decompressor when
// libarchive fails an entry whose pieces are sound), and every result checked against the
// entry's size and CRC32.
#include "unrar/RarArchive.h"
#include "unrar/RarEntryOutput.h"
#include "unrar/RarVolumes.h"

#include "platform/Process.h"

#include <archive.h>
#include <archive_entry.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <locale.h>
#include <vector>

namespace unrar {
namespace {

constexpr std::size_t kChunk = 1 << 20;

bool writeAll(int fd, const std::uint8_t* data, std::size_t bytes)
{
    while (bytes > 0) {
        const ssize_t n = ::write(fd, data, bytes);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        bytes -= static_cast<std::size_t>(n);
    }
    return true;
}

// libarchive converts names through the locale; a UTF-8 one for this thread while it works.
class Utf8Locale {
public:
    Utf8Locale()
    {
        locale_ = newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        if (locale_ != static_cast<locale_t>(nullptr))
            previous_ = uselocale(locale_);
    }
    ~Utf8Locale()
    {
        if (locale_ != static_cast<locale_t>(nullptr)) {
            uselocale(previous_);
            freelocale(locale_);
        }
    }
    Utf8Locale(const Utf8Locale&) = delete;
    Utf8Locale& operator=(const Utf8Locale&) = delete;

private:
    locale_t locale_ = static_cast<locale_t>(nullptr);
    locale_t previous_ = static_cast<locale_t>(nullptr);
};

} // namespace

bool Archive::entryCrcSound(std::uint32_t crc) const
{
    if (!piece_.hasCrc)
        return true;
    if (piece_.encrypted && piece_.useMac && fileKeys5_)
        return rar5CrcMac(fileKeys5_->hashKey, crc) == piece_.crc;
    return crc == piece_.crc;
}

int Archive::emit(int outFd, const std::uint8_t* data, std::size_t bytes, std::uint32_t& crc, std::uint64_t& done)
{
    if (bytes == 0)
        return ERAR_SUCCESS;
    crc = crc32Update(crc, data, bytes);
    done += bytes;
    if (outFd >= 0 && !writeAll(outFd, data, bytes))
        return ERAR_EWRITE;
    if (callback(UCM_PROCESSDATA, reinterpret_cast<LPARAM>(data), static_cast<LPARAM>(bytes)) == -1)
        return ERAR_UNKNOWN;
    return ERAR_SUCCESS;
}

int Archive::entryCipher(std::unique_ptr<CbcDecryptor>& cipher)
{
    if (!entry_.encrypted)
        return ERAR_SUCCESS;
    const std::optional<std::string> password = askPassword();
    if (!password)
        return ERAR_MISSING_PASSWORD;
    if (volume_->format() == Format::Rar4) {
        if (entry_.unpVer < 29)
            return ERAR_UNKNOWN_FORMAT;  // the ciphers before AES
        const Rar3Key key = rar3Key(*password, entry_.salt3);
        cipher = std::make_unique<CbcDecryptor>(key.key.data(), 16, key.iv.data());
    } else {
        if (!fileKeys5_ || fileKeysSalt_ != entry_.salt5 || fileKeysCount_ != entry_.lg2Count) {
            fileKeys5_ = rar5Keys(*password, entry_.salt5, entry_.lg2Count);
            fileKeysSalt_ = entry_.salt5;
            fileKeysCount_ = entry_.lg2Count;
        }
        if (!fileKeys5_)
            return ERAR_BAD_DATA;
        if (entry_.hasCheck && rar5CheckRecordSound(entry_.check5.data())
            && std::memcmp(fileKeys5_->check.data(), entry_.check5.data(), 8) != 0) {
            fileKeys5_.reset();
            return ERAR_BAD_PASSWORD;
        }
        cipher = std::make_unique<CbcDecryptor>(fileKeys5_->key.data(), 32, entry_.iv5.data());
    }
    return cipher->ok() ? ERAR_SUCCESS : ERAR_NO_MEMORY;
}

// From the end of a piece that goes on to the piece in the next volume: the volume must say it
// is the next one, and its first entry must be the same entry continued.
int Archive::nextPiece()
{
    const std::string name = entry_.name;
    Block end;
    const int r = nextBlock(end);
    const unsigned expected = main_.volumeNumber + volumeIndex_;
    if (r == ERAR_SUCCESS && end.kind == Block::Kind::End) {
        if (!end.moreVolumes || (end.hasVolumeNumber && end.volumeNumber != expected))
            return ERAR_BAD_ARCHIVE;
    } else if (r != ERAR_END_ARCHIVE) {
        return r == ERAR_SUCCESS ? ERAR_BAD_ARCHIVE : r;
    }
    const int opened = openVolume(volumeIndex_ + 1);
    if (opened != ERAR_SUCCESS)
        return opened;
    Block piece;
    const int read = volume_->next(piece, [this] { return askPassword(); });
    if (read != ERAR_SUCCESS)
        return read == ERAR_END_ARCHIVE ? ERAR_BAD_ARCHIVE : read;
    const MainHeader& here = volume_->main();
    if (here.firstVolume || (here.hasVolumeNumber && here.volumeNumber != main_.volumeNumber + volumeIndex_))
        return ERAR_BAD_ARCHIVE;
    if (piece.kind != Block::Kind::File || !piece.file.splitBefore || piece.file.name != name)
        return ERAR_BAD_ARCHIVE;
    piece_ = piece.file;
    return ERAR_SUCCESS;
}

int Archive::walkPieces(int, int)
{
    while (piece_.splitAfter) {
        const int r = nextPiece();
        if (r != ERAR_SUCCESS)
            return r;
    }
    return ERAR_SUCCESS;
}

// Reads the data of the piece piece_ (checking its own CRC when it is not the last piece);
// decrypts it and hands the entry's bytes on when emitData is set. A piece cut short gives
// ERAR_BAD_DATA after what it holds was handed on.
int Archive::readPiece(std::unique_ptr<CbcDecryptor>* cipher, int outFd, bool emitData,
                       std::uint32_t& entryCrc, std::uint64_t& done)
{
    const std::uint64_t available = piece_.dataOffset < volume_->size() ? volume_->size() - piece_.dataOffset : 0;
    const std::uint64_t present = std::min(piece_.packSize, available);
    std::vector<std::uint8_t> buffer(kChunk);
    std::uint32_t pieceCrc = 0;
    std::uint64_t offset = 0;
    while (offset < present) {
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, present - offset));
        if (volume_->readAt(piece_.dataOffset + offset, buffer.data(), n) != static_cast<long long>(n))
            return ERAR_EREAD;
        if (piece_.splitAfter)  // only a piece that goes on has a CRC of its own
            pieceCrc = crc32Update(pieceCrc, buffer.data(), n);
        offset += n;
        if (!emitData)
            continue;
        if (cipher != nullptr && *cipher) {
            n -= n % 16;
            if (!(*cipher)->decrypt(buffer.data(), n))
                return ERAR_BAD_DATA;
        }
        const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(n, entry_.unpSize - done));
        if (const int r = emit(outFd, buffer.data(), wanted, entryCrc, done); r != ERAR_SUCCESS)
            return r;
    }
    if (present < piece_.packSize)
        return ERAR_BAD_DATA;
    if (piece_.splitAfter && piece_.hasCrc && !entryCrcSound(pieceCrc))
        return ERAR_BAD_ARCHIVE;
    return ERAR_SUCCESS;
}

int Archive::extractData(int operation, int outFd)
{
    std::unique_ptr<CbcDecryptor> cipher;
    if (const int r = entryCipher(cipher); r != ERAR_SUCCESS) {
        walkPieces(RAR_SKIP, -1);
        return r;
    }
    (void)operation;
    if (entry_.stored()) {
        std::uint32_t crc = 0;
        std::uint64_t done = 0;
        while (true) {
            const int r = readPiece(&cipher, outFd, true, crc, done);
            if (r != ERAR_SUCCESS)
                return r;
            if (!piece_.splitAfter)
                break;
            if (const int n = nextPiece(); n != ERAR_SUCCESS)
                return n;
        }
        if (done != entry_.unpSize || !entryCrcSound(crc))
            return ERAR_BAD_DATA;
        return ERAR_SUCCESS;
    }
    if (entry_.encrypted)
        return encryptedCompressedData(outFd, cipher);
    return compressedData(operation, outFd);
}

int Archive::openReader()
{
    Utf8Locale utf8;
    reader_ = archive_read_new();
    if (reader_ == nullptr)
        return ERAR_NO_MEMORY;
    archive_read_support_format_rar(reader_);
    archive_read_support_format_rar5(reader_);
    std::vector<std::string> names;
    for (unsigned i = 0; i < 100000; ++i) {
        const std::string name = laterVolumeName(firstPath_, i);
        struct stat info {};
        if (name.empty() || ::stat(name.c_str(), &info) != 0)
            break;
        names.push_back(name);
        if (!main_.volume)
            break;
    }
    std::vector<const char*> list;
    for (const std::string& name : names)
        list.push_back(name.c_str());
    list.push_back(nullptr);
    if (archive_read_open_filenames(reader_, list.data(), kChunk) != ARCHIVE_OK) {
        readerFailed_ = true;
        return ERAR_BAD_DATA;
    }
    return ERAR_SUCCESS;
}

// Compressed data: our own walk over the pieces first (order, cut, missing volumes), then
// libarchive's decompression over the same volumes, its result checked by size and CRC32.
int Archive::compressedData(int, int outFd)
{
    // The pieces of a split entry are read once for their own CRCs before the data is trusted.
    int walked = ERAR_SUCCESS;
    {
        std::uint32_t ignored = 0;
        std::uint64_t none = 0;
        while (true) {
            if (piece_.splitAfter || piece_.splitBefore)
                walked = readPiece(nullptr, -1, false, ignored, none);
            else if (piece_.dataOffset + piece_.packSize > volume_->size())
                walked = ERAR_BAD_DATA;
            if (walked != ERAR_SUCCESS || !piece_.splitAfter)
                break;
            walked = nextPiece();
            if (walked != ERAR_SUCCESS)
                break;
        }
    }
    if (reader_ == nullptr && !readerFailed_)
        openReader();
    std::uint32_t crc = 0;
    std::uint64_t done = 0;
    bool libarchiveOk = false;
    if (!readerFailed_) {
        Utf8Locale utf8;
        struct archive_entry* header = nullptr;
        while (readerOrdinal_ < entryOrdinal_) {
            const int r = archive_read_next_header(reader_, &header);
            if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
                readerFailed_ = true;
                break;
            }
            ++readerOrdinal_;
        }
        if (!readerFailed_) {
            std::vector<std::uint8_t> buffer(kChunk);
            bool failed = false;
            while (true) {
                const la_ssize_t n = archive_read_data(reader_, buffer.data(), buffer.size());
                if (n < 0) {
                    failed = true;
                    break;
                }
                if (n == 0)
                    break;
                const std::size_t wanted =
                    static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(n), entry_.unpSize - done));
                if (const int e = emit(outFd, buffer.data(), wanted, crc, done); e != ERAR_SUCCESS)
                    return e;
            }
            // libarchive may report the damage of an entry only at the header after it.
            const int peek = archive_read_next_header(reader_, &header);
            if (peek == ARCHIVE_OK || peek == ARCHIVE_WARN)
                ++readerOrdinal_;
            else if (peek != ARCHIVE_EOF) {
                failed = true;
                readerFailed_ = true;
            }
            libarchiveOk = !failed && done == entry_.unpSize && entryCrcSound(crc);
        }
    }
    if (walked != ERAR_SUCCESS)
        return walked;
    if (libarchiveOk)
        return ERAR_SUCCESS;
    if (outFd >= 0 && (::ftruncate(outFd, 0) != 0 || ::lseek(outFd, 0, SEEK_SET) != 0))
        return ERAR_EWRITE;
    return fallbackData(outFd);
}

// Debian's unar as the second decompressor for an entry libarchive failed: into a private
// folder, then checked like every other result and copied into place.
int Archive::fallbackData(int outFd)
{
    const std::string relative = safeRelativePath(entry_.name);
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/unrar-XXXXXX";
    if (relative.empty() || ::mkdtemp(folder.data()) == nullptr)
        return ERAR_BAD_DATA;
    platform::Process unar;
    int result = ERAR_BAD_DATA;
    if (unar.start({"unar", "-q", "-f", "-D", "-o", folder, firstPath_, entry_.name}).ok()) {
        std::string chunk;
        while (unar.read(chunk, 4096, -1) == platform::Process::ReadStatus::Data) {
        }
        unar.waitForEnd(-1);
        const std::string produced = folder + "/" + relative;
        const int in = ::open(produced.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (unar.exitStatus() == 0 && in >= 0) {
            std::vector<std::uint8_t> buffer(kChunk);
            std::uint32_t crc = 0;
            std::uint64_t done = 0;
            result = ERAR_SUCCESS;
            ssize_t n = 0;
            while (result == ERAR_SUCCESS && (n = ::read(in, buffer.data(), buffer.size())) > 0)
                result = emit(outFd, buffer.data(), static_cast<std::size_t>(n), crc, done);
            if (result == ERAR_SUCCESS && (n < 0 || done != entry_.unpSize || !entryCrcSound(crc)))
                result = ERAR_BAD_DATA;
        }
        if (in >= 0)
            ::close(in);
        ::unlink(produced.c_str());
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return result;
}

} // namespace unrar
