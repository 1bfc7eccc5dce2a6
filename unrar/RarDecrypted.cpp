// Compressed entries that are encrypted: libarchive cannot decrypt, so it is handed a plain
// one-entry archive made here, whose data is the entry's pieces read from their volumes and
// decrypted on the way. Its result is checked by size and CRC32 like every other.
#include "unrar/RarArchive.h"
#include "unrar/RarPlain.h"
#include "unrar/RarText.h"

#include <archive.h>
#include <archive_entry.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace unrar {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The size counts the body alone, but the CRC covers the size field as well, so the two are joined
// before hashing.
void block5(Bytes& out, const Bytes& body)
{
    Bytes sized;
    putVint(sized, body.size());
    sized.insert(sized.end(), body.begin(), body.end());
    put32(out, crc32Update(0, sized.data(), sized.size()));
    out.insert(out.end(), sized.begin(), sized.end());
}

// The body must already state its block size, including the two CRC bytes put before it here: the
// main block's 11 bytes therefore say 13.
void block4(Bytes& out, const Bytes& body)
{
    put16(out, crc32Update(0, body.data(), body.size()) & 0xFFFF);
    out.insert(out.end(), body.begin(), body.end());
}

} // namespace

// Writes signature, main block and one file header, and stops where the packed data must follow.
// finalCrc is used only for RAR 4. No encryption mark is set in either format, so libarchive takes
// the data as plain.
Bytes plainArchiveHead(Format format, const FileHeader& f, std::uint64_t packed, std::uint32_t finalCrc,
                       const std::string& name)
{
    Bytes out;
    if (format == Format::Rar4) {
        out = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
        Bytes main{0x73, 0, 0, 13, 0, 0, 0, 0, 0, 0, 0};
        block4(out, main);
        Bytes body{0x74};
        // 0x0100 announces the high halves of both sizes, which are therefore written after attr
        // even when they are zero. The dictionary bits go to bits 5 to 7: a value of 3 adds 0x60.
        put16(body, 0x8000 | 0x0100 | ((f.dictionaryBits & 7) << 5));
        // The 7 common bytes, 25 of fixed fields, 8 of high size halves and the name: 41 for a
        // one-letter name. It must change with any field added or removed below.
        put16(body, static_cast<std::uint32_t>(7 + 25 + 8 + name.size()));
        put32(body, static_cast<std::uint32_t>(packed));
        put32(body, static_cast<std::uint32_t>(f.unpSize));
        body.push_back(static_cast<std::uint8_t>(f.hostOs));
        put32(body, finalCrc);
        put32(body, f.dosTime);
        body.push_back(static_cast<std::uint8_t>(f.unpVer));
        body.push_back(static_cast<std::uint8_t>(f.method));
        put16(body, static_cast<std::uint32_t>(name.size()));
        put32(body, f.attr);
        put32(body, static_cast<std::uint32_t>(packed >> 32));
        put32(body, static_cast<std::uint32_t>(f.unpSize >> 32));
        body.insert(body.end(), name.begin(), name.end());
        block4(out, body);
        return out;
    }
    out = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x01, 0x00};
    Bytes main;
    putVint(main, 1);
    putVint(main, 0);
    putVint(main, 0);
    block5(out, main);
    Bytes body;
    putVint(body, 2);
    // The flag 0x0002 says that a data area follows the header, so its size has to be the next
    // value.
    putVint(body, 0x0002);
    putVint(body, packed);
    putVint(body, 0);  // no CRC: it is a MAC here, checked by us
    putVint(body, f.unpSize);
    putVint(body, f.attr);
    // The solid bit is cleared because this archive has no earlier entry whose dictionary could be
    // used.
    putVint(body, f.compressionInfo & ~static_cast<std::uint64_t>(0x40));
    // hostOs is in RAR 4 numbering, as the other branch writes it unchanged; RAR 5.0 has only 1
    // for Unix and 0 for Windows.
    putVint(body, f.hostOs == 3 ? 1 : 0);
    putVint(body, name.size());
    body.insert(body.end(), name.begin(), name.end());
    block5(out, body);
    return out;
}

Bytes plainArchiveEnd(Format format)
{
    Bytes out;
    if (format == Format::Rar4) {
        block4(out, Bytes{0x7B, 0x00, 0x40, 7, 0});
    } else {
        Bytes body;
        putVint(body, 5);
        putVint(body, 0);
        putVint(body, 0);
        block5(out, body);
    }
    return out;
}

namespace {

// The part of the entry's packed data that lies in one volume, kept by path so that it can be read
// after the walk has moved on.
struct Piece {
    std::string path;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

// What libarchive reads: the head, the decrypted pieces in order, the end.
struct Stream {
    Bytes head;
    Bytes end;
    std::vector<Piece> pieces;
    // Borrowed from the caller, which must keep it alive while libarchive reads.
    CbcDecryptor* cipher = nullptr;
    std::size_t stage = 0;      // 0 head, 1..n pieces, n+1 end, then nothing
    std::uint64_t done = 0;     // of the current piece
    // The volume of the current piece, or -1 between pieces; at most one is open at a time.
    int fd = -1;
    Bytes buffer = Bytes(1 << 20);
    bool failed = false;

    // Hands out one run of bytes per call. The memory belongs to the stream and the data buffer is
    // overwritten by a later call. A result of 0 means the end to libarchive, so a finished piece
    // loops on to the next stage instead of returning nothing.
    la_ssize_t next(const void** out)
    {
        while (true) {
            if (stage == 0) {
                stage = 1;
                *out = head.data();
                return static_cast<la_ssize_t>(head.size());
            }
            if (stage == pieces.size() + 1) {
                ++stage;
                *out = end.data();
                return static_cast<la_ssize_t>(end.size());
            }
            if (stage > pieces.size() + 1)
                return 0;
            const Piece& p = pieces[stage - 1];
            if (fd < 0 && (fd = ::open(p.path.c_str(), O_RDONLY | O_CLOEXEC)) < 0)
                return fail();
            if (done == p.size) {
                ::close(fd);
                fd = -1;
                done = 0;
                ++stage;
                continue;
            }
            std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), p.size - done));
            // Reads at an absolute offset, so the descriptor's own position does not matter.
            // Getting nothing before the piece is complete means the volume is too short, which is
            // a failure and not an end.
            const ssize_t got = ::pread(fd, buffer.data(), n, static_cast<off_t>(p.offset + done));
            if (got <= 0)
                return fail();
            n = static_cast<std::size_t>(got);
            // A short read is cut to whole blocks and the rest is read again: after 1000 bytes
            // only 992 are decrypted, and the next read starts at the 993rd.
            n -= n % 16;
            // The same decryptor serves all pieces, so the CBC chain runs on across volume
            // borders.
            if (n == 0 || !cipher->decrypt(buffer.data(), n))
                return fail();
            done += n;
            *out = buffer.data();
            return static_cast<la_ssize_t>(n);
        }
    }
    la_ssize_t fail()
    {
        failed = true;
        return -1;
    }
    // Closes the volume when libarchive stops in the middle of a piece.
    ~Stream()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

la_ssize_t readStream(struct archive*, void* data, const void** out)
{
    return static_cast<Stream*>(data)->next(out);
}

} // namespace

// Works in two passes: it first walks the pieces and notes where they lie, then lets libarchive
// pull them through Stream. piece_ must stand at the entry's first piece on entry and is left at
// its last.
int Archive::encryptedCompressedData(int outFd, std::unique_ptr<CbcDecryptor>& cipher)
{
    if (entry_.solid) {
        walkPieces(RAR_SKIP, -1);
        return ERAR_UNKNOWN_FORMAT;  // solid and encrypted: the entries before would be needed
    }
    // The pieces and where they lie; the walk also checks that the volumes follow each other.
    Stream stream;
    stream.cipher = cipher.get();
    std::uint64_t packed = 0;
    while (true) {
        // A data offset beyond the volume counts as nothing available; the unsigned subtraction
        // would otherwise wrap to a huge number and let the piece pass.
        const std::uint64_t available = piece_.dataOffset < volume_->size() ? volume_->size() - piece_.dataOffset : 0;
        if (available < piece_.packSize || piece_.packSize % 16 != 0)
            return ERAR_BAD_DATA;
        stream.pieces.push_back(Piece{volume_->path(), piece_.dataOffset, piece_.packSize});
        packed += piece_.packSize;
        if (!piece_.splitAfter)
            break;
        if (const int r = nextPiece(); r != ERAR_SUCCESS)
            return r;
    }
    FileHeader plain = entry_;
    // Only the data is read back from the made archive, so fixed attributes and the name x stand
    // in for the entry's own.
    plain.attr = 0x20;
    // This has to follow the walk: packed is the sum over the pieces by then, and piece_ is the
    // last one, whose CRC goes into the header.
    stream.head = plainArchiveHead(volume_->format(), plain, packed, piece_.crc, "x");
    stream.end = plainArchiveEnd(volume_->format());

    struct archive* reader = archive_read_new();
    if (reader == nullptr)
        return ERAR_NO_MEMORY;
    archive_read_support_format_rar(reader);
    archive_read_support_format_rar5(reader);
    std::uint32_t crc = 0;
    std::uint64_t done = 0;
    int result = ERAR_BAD_DATA;
    struct archive_entry* header = nullptr;
    // stream is passed by address and must outlive the reader, which is freed below before the
    // function returns.
    if (archive_read_open(reader, &stream, nullptr, readStream, nullptr) == ARCHIVE_OK
        && archive_read_next_header(reader, &header) == ARCHIVE_OK) {
        Bytes buffer(1 << 20);
        result = ERAR_SUCCESS;
        while (result == ERAR_SUCCESS) {
            const la_ssize_t n = archive_read_data(reader, buffer.data(), buffer.size());
            if (n <= 0) {
                if (n < 0)
                    result = ERAR_BAD_DATA;
                break;
            }
            // Bytes beyond the stated size are not written: with 100 expected, 90 done and 30
            // read, 10 go to emit.
            const std::size_t wanted = static_cast<std::size_t>(
                std::min<std::uint64_t>(static_cast<std::uint64_t>(n), entry_.unpSize - done));
            result = emit(outFd, buffer.data(), wanted, crc, done);
        }
    }
    archive_read_free(reader);
    // Checked only when nothing failed before, so an error from emit reaches the caller unchanged.
    if (result == ERAR_SUCCESS && (done != entry_.unpSize || !entryCrcSound(crc)))
        result = ERAR_BAD_DATA;
    return result;
}

} // namespace unrar
