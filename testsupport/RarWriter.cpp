// The test RAR writer: volumes, the pieces an entry is split into across them, and the framing
// of every header (CRC, size, and the encryption of the headers where they are encrypted).
#include "testsupport/RarWriter.h"
#include "testsupport/RarWriterParts.h"

#include "unrar/RarText.h"
#include "unrar/RarVolumes.h"

#include <cstring>
#include <fstream>
#include <memory>

namespace testsupport {
namespace {

using namespace rarwriter;

// Builds one archive in memory, volume by volume, and writes the files at the end. Block bodies
// come from the format-specific functions; header4 and header5 add the checksum and, where asked,
// the encryption. The volume being filled is the last of volumes_, so startVolume() has to run
// before anything is appended.
class Writer {
public:
    Writer(const std::string& first, const RarOptions& options) : first_(first), o_(options) {}

    std::vector<std::string> write(const std::vector<RarEntry>& entries)
    {
        startVolume();
        for (const RarEntry& e : entries)
            writeEntry(e);
        finishVolume(false);
        std::vector<std::string> paths;
        for (std::size_t i = 0; i < volumes_.size(); ++i) {
            const std::string path = unrar::laterVolumeName(first_, static_cast<unsigned>(i));
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(volumes_[i].data()), static_cast<std::streamsize>(volumes_[i].size()));
            // One failed volume makes the whole result empty, though volumes written before it
            // stay on disk.
            if (!out)
                return {};
            paths.push_back(path);
        }
        return paths;
    }

private:
    bool encrypted() const { return !o_.password.empty(); }
    bool multi() const { return o_.volumeData > 0; }
    Bytes& v() { return volumes_.back(); }
    // Counts from 0 and is valid only once startVolume() has added a volume.
    unsigned volumeIndex() const { return static_cast<unsigned>(volumes_.size() - 1); }

    void startVolume()
    {
        volumes_.emplace_back();
        // Each volume gets the full allowance again. It counts entry data only, so a volume file
        // is larger than volumeData by its signature and headers.
        budget_ = o_.volumeData;
        if (o_.format == 4) {
            append(v(), Bytes{0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00});
            // The main header stays readable, as its flags tell a reader whether the blocks after
            // it are encrypted.
            header4(mainBody4(o_, volumeIndex()), false);
            return;
        }
        append(v(), Bytes{0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x01, 0x00});
        if (encrypted() && o_.encryptHeaders) {
            // Salt and keys are made once per archive and reused by later volumes, because
            // deriving them takes 2 to the power kdfCount rounds. The encryption header is still
            // repeated in every volume.
            if (!headerKeys_) {
                const Bytes salt = randomBytes(16);
                std::memcpy(headerSalt_.data(), salt.data(), 16);
                headerKeys_ = unrar::rar5Keys(o_.password, headerSalt_, o_.kdfCount);
            }
            // This header carries the salt a reader needs to derive the keys, so it goes in plain,
            // ahead of the main header, which is already encrypted.
            header5(encryptionBody5(o_, headerSalt_, *headerKeys_), false);
        }
        header5(mainBody5(o_, volumeIndex()), true);
    }

    // The block as it goes into the volume: as it is, or after the salt (RAR 3.x) or IV
    // (RAR 5.0) that encrypted it.
    void appendBlock(const Bytes& block, const Bytes& prefix, const std::uint8_t* key, std::size_t keyBytes,
                     const std::uint8_t* iv)
    {
        // CBC works on whole 16-byte blocks. The padding comes after the checksum and size were
        // set, so neither covers it.
        Bytes padded = pad16(block);
        unrar::aesCbcEncrypt(key, keyBytes, iv, padded.data(), padded.size());
        append(v(), prefix);
        append(v(), padded);
    }

    // RAR4 block: body starts at HEAD_TYPE; the CRC16 goes before it.
    void header4(const Bytes& body, bool encryptable)
    {
        Bytes block;
        // RAR4 keeps only the low 16 bits of the CRC32.
        unrar::put16(block, crcOf(body) & 0xFFFF);
        append(block, body);
        if (!encryptable || !encrypted() || !o_.encryptHeaders) {
            append(v(), block);
            return;
        }
        // A new salt for each block yields a new key and IV, both derived from the password; the
        // salt is stored in plain before the block.
        const Bytes salt = randomBytes(8);
        std::array<std::uint8_t, 8> s{};
        std::memcpy(s.data(), salt.data(), 8);
        const unrar::Rar3Key key = unrar::rar3Key(o_.password, s);
        appendBlock(block, salt, key.key.data(), 16, key.iv.data());
    }

    void header5(const Bytes& body, bool encryptable)
    {
        // The size counts the body without itself, while the CRC32 covers both. A body of 5 bytes
        // becomes 1 size byte and 5 body bytes behind 4 CRC bytes: 10 in all, or 16 after padding
        // when encrypted.
        Bytes sized;
        unrar::putVint(sized, body.size());
        append(sized, body);
        Bytes block;
        unrar::put32(block, crcOf(sized));
        append(block, sized);
        // headerKeys_ exists only when headers are encrypted, so it serves as the flag as well as
        // the key.
        if (!encryptable || !headerKeys_) {
            append(v(), block);
            return;
        }
        // The key stays the same for the whole archive, so each block gets its own random IV.
        const Bytes iv = randomBytes(16);
        appendBlock(block, iv, headerKeys_->key.data(), 32, iv.data());
    }

    void finishVolume(bool more)
    {
        if (o_.format == 4)
            header4(endBody4(o_, volumeIndex(), more), true);
        else
            header5(endBody5(more), true);
    }

    // The size of the next piece from offset on, and whether more pieces follow it.
    Piece nextPiece(const Packed& p, std::size_t offset, std::uint32_t wholeCrc, bool before) const
    {
        Piece piece;
        piece.size = p.data.size() - offset;
        piece.before = before;
        // With volumeData 100 and 256 encrypted bytes, the pieces are 96, 96 and 64: 100 is cut to
        // a multiple of 16, and each new volume begins with 100 again. A spent budget gives an
        // empty piece, and the entry goes on in the next volume.
        if (multi() && piece.size > budget_) {
            piece.size = static_cast<std::size_t>(budget_);
            if (encrypted())
                piece.size -= piece.size % 16;  // encrypted pieces end on a cipher block
            piece.after = true;
        }
        // A piece that continues carries the CRC of its own packed bytes; the last piece, or the
        // only one, carries that of the entry's whole plain data.
        piece.crc = piece.after ? crcOf(p.data, offset, offset + piece.size) : wholeCrc;
        return piece;
    }

    void writeEntry(const RarEntry& e)
    {
        const Packed p = pack(e, o_);
        const bool encryptedEntry = encrypted() && !e.directory;
        const std::uint32_t wholeCrc = crcOf(e.data);
        std::size_t offset = 0;
        bool before = false;
        // The body runs at least once, so a directory or an empty file still gets its header.
        do {
            const Piece piece = nextPiece(p, offset, wholeCrc, before);
            if (o_.format == 4)
                header4(fileBody4(e, p, piece, encryptedEntry), true);
            else
                header5(fileBody5(e, p, piece, encryptedEntry, o_.kdfCount), true);
            v().insert(v().end(), p.data.begin() + static_cast<long>(offset),
                       p.data.begin() + static_cast<long>(offset + piece.size));
            offset += piece.size;
            // Capped because a single-volume archive has a budget of 0, and the unsigned
            // subtraction would wrap.
            budget_ -= std::min<std::uint64_t>(budget_, piece.size);
            if (piece.after) {
                // The end block has to be written before startVolume() makes a new volume current,
                // or it would land in the next one with the wrong index.
                finishVolume(true);
                startVolume();
                before = true;
            }
        } while (offset < p.data.size());
    }

    std::string first_;
    RarOptions o_;
    std::vector<Bytes> volumes_;
    std::uint64_t budget_ = 0;
    std::unique_ptr<unrar::Rar5Keys> headerKeys_;
    std::array<std::uint8_t, 16> headerSalt_{};
};

} // namespace

std::vector<std::string> writeRar(const std::string& firstPath, const std::vector<RarEntry>& entries,
                                  const RarOptions& options)
{
    return Writer(firstPath, options).write(entries);
}

} // namespace testsupport
