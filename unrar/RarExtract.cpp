// The data of one entry: its pieces across the volumes, checked piece by piece, decrypted where
// needed, stored data copied, and every result checked against the entry's size and CRC32.
#include "unrar/RarArchive.h"
#include "unrar/RarEntryOutput.h"
#include "unrar/RarVolumes.h"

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

} // namespace unrar
