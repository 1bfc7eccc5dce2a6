// The blocks of a RAR 1.5-4.x volume: the main header, file headers (their names in the old 8-bit
// form or the Unicode encoding of RAR 3.x), the end block, and other blocks skipped by size.
#include "unrar/RarFormat.h"
#include "unrar/RarText.h"
#include "unrar/unrar.h"

#include <cstring>
#include <optional>

namespace unrar {
namespace {

// Plain 8-bit names of old archives: kept when they are valid UTF-8, else read as Latin-1.
std::string nameFromBytes(const std::string& bytes)
{
    bool ascii = true;
    for (const char c : bytes)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii)
        return bytes;
    std::size_t i = 0;
    bool valid = true;
    while (i < bytes.size() && valid) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        // The lead byte tells how many bytes must follow; 9 marks one that cannot start a sequence
        // (0x80 to 0xC1) and fails the next test. In the bytes 41 E9, E9 asks for two more that
        // are not there, so the name is read as Latin-1.
        const std::size_t extra = c < 0x80 ? 0 : c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 ? 1 : 9;
        valid = extra < 4 && i + extra < bytes.size() + (extra == 0 ? 1 : 0);
        for (std::size_t k = 1; valid && k <= extra; ++k)
            valid = i + k < bytes.size() && (static_cast<unsigned char>(bytes[i + k]) & 0xC0) == 0x80;
        i += 1 + extra;
    }
    if (valid)
        return bytes;
    std::string out;
    // Latin-1 byte values equal their code points, so E9 becomes U+00E9, written as C3 A9.
    for (const char c : bytes)
        appendUtf8(out, static_cast<unsigned char>(c));
    return out;
}

} // namespace

// Rebuilds the name from a stream of 2-bit codes, four to a flag byte, taken from the top bits
// down. The flag byte 0x1B (00 01 10 11) means a single byte, a byte joined with the shared high
// byte, a full 16-bit value, then a run taken from the plain name. Encoded data that stops early
// gives the characters decoded so far, not an error.
std::string decodeRar4Unicode(const std::string& plain, const std::uint8_t* enc, std::size_t size)
{
    std::string out;
    if (size == 0)
        return nameFromBytes(plain);
    const std::uint32_t high = enc[0];
    std::size_t pos = 1;
    // Counts characters written and is also the index into the plain name, so every case must
    // advance it or later runs would copy from the wrong place.
    std::size_t decoded = 0;
    unsigned flags = 0;
    int flagBits = 0;
    const std::size_t limit = 4096;
    while (pos < size && decoded < limit) {
        if (flagBits == 0) {
            flags = enc[pos++];
            flagBits = 8;
        }
        switch (flags >> 6) {
        case 0:
            if (pos >= size) return out;
            appendUtf8(out, enc[pos++]);
            ++decoded;
            break;
        case 1:
            if (pos >= size) return out;
            // With a high byte of 0x04, the byte 0x10 becomes U+0410.
            appendUtf8(out, enc[pos++] + (high << 8));
            ++decoded;
            break;
        case 2:
            if (pos + 1 >= size) return out;
            appendUtf8(out, enc[pos] + (static_cast<std::uint32_t>(enc[pos + 1]) << 8));
            pos += 2;
            ++decoded;
            break;
        default: {
            if (pos >= size) return out;
            unsigned length = enc[pos++];
            if ((length & 0x80) != 0) {
                if (pos >= size) return out;
                const unsigned correction = enc[pos++];
                // A length byte of 0x83 gives 3 + 2 = 5 characters. Each plain byte is shifted by
                // the correction modulo 256 and then gets the high byte: 0x41 + 0xD0 wraps to
                // 0x11, which with high byte 0x04 is U+0411.
                for (length = (length & 0x7F) + 2; length > 0 && decoded < plain.size(); --length, ++decoded)
                    appendUtf8(out, ((static_cast<unsigned char>(plain[decoded]) + correction) & 0xFF) + (high << 8));
            } else {
                // Without the top bit the run is copied as it is, without the high byte; 0x03
                // again means 5 characters. Both kinds of run stop at the end of the plain name.
                for (length += 2; length > 0 && decoded < plain.size(); --length, ++decoded)
                    appendUtf8(out, static_cast<unsigned char>(plain[decoded]));
            }
            break;
        }
        }
        // Brings the next code to the top; the mask drops used bits so that the switch sees values
        // from 0 to 3.
        flags = (flags << 2) & 0xFF;
        flagBits -= 2;
    }
    return out;
}

int VolumeReader::readMain4(std::uint64_t offset)
{
    std::uint8_t h[13] = {};
    if (readAt(offset, h, 7) != 7)
        return ERAR_BAD_ARCHIVE;
    const std::uint32_t size = get16(h + 5);
    if (h[2] != 0x73 || size < 13 || size > kMaxHeader)
        return ERAR_BAD_ARCHIVE;
    std::vector<std::uint8_t> header(size);
    if (readAt(offset, header.data(), size) != static_cast<long long>(size))
        return ERAR_BAD_DATA;
    // Only the low 16 bits of the CRC32 are stored, and they cover the header from just after the
    // stored value itself.
    if ((crc32Update(0, header.data() + 2, size - 2) & 0xFFFF) != get16(header.data()))
        return ERAR_BAD_DATA;
    const std::uint32_t flags = get16(header.data() + 3);
    main_.volume = (flags & 0x0001) != 0;
    main_.locked = (flags & 0x0004) != 0;
    main_.solid = (flags & 0x0008) != 0;
    main_.newNumbering = (flags & 0x0010) != 0;
    // From here on next() expects a salt before each header and decrypts it.
    headersEncrypted_ = (flags & 0x0080) != 0;
    main_.firstVolume = (flags & 0x0100) != 0;
    mainRead_ = true;
    position_ = offset + size;
    return ERAR_SUCCESS;
}

namespace {

// What file (0x74) and service (0x7A) headers share: the sizes, 64 bits wide with flag 0x0100,
// and the name after them.
struct Sizes4 {
    std::uint64_t packed = 0;
    std::uint64_t unpacked = 0;
    std::size_t namePos = 32;
    std::uint32_t nameSize = 0;
};

std::optional<Sizes4> readSizes4(const std::vector<std::uint8_t>& h, std::uint32_t size, std::uint32_t flags)
{
    if (size < 32)
        return std::nullopt;
    Sizes4 s;
    s.packed = get32(h.data() + 7);
    s.unpacked = get32(h.data() + 11);
    if ((flags & 0x0100) != 0) {
        if (size < 40)
            return std::nullopt;
        // The upper halves come from the extra 8 bytes that push the name from 32 to 40: a low
        // half of 0 with an upper half of 1 is 4294967296 bytes.
        s.packed |= static_cast<std::uint64_t>(get32(h.data() + 32)) << 32;
        s.unpacked |= static_cast<std::uint64_t>(get32(h.data() + 36)) << 32;
        s.namePos = 40;
    }
    s.nameSize = get16(h.data() + 26);
    // name4 builds its string straight from these two values, so the name has to lie within the
    // header.
    if (s.namePos + s.nameSize > size)
        return std::nullopt;
    return s;
}

// The name of a file header: 8-bit, or with flag 0x0200 the 8-bit name, a zero and its Unicode
// encoding.
std::string name4(const std::vector<std::uint8_t>& h, const Sizes4& s, std::uint32_t flags)
{
    const std::string raw(reinterpret_cast<const char*>(h.data() + s.namePos), s.nameSize);
    if ((flags & 0x0200) == 0)
        return slashes(nameFromBytes(raw.substr(0, raw.find('\0'))));
    const std::size_t zero = raw.find('\0');
    if (zero == std::string::npos)
        return slashes(nameFromBytes(raw));
    // The encoding is what remains after the zero: a 12-byte field with its zero at index 5 leaves
    // 6 bytes. If nothing remains, the plain name is used.
    return slashes(decodeRar4Unicode(raw.substr(0, zero), h.data() + s.namePos + zero + 1, s.nameSize - zero - 1));
}

int readFile4(const std::vector<std::uint8_t>& h, std::uint32_t size, std::uint32_t flags, const Sizes4& s,
              FileHeader& f)
{
    f.name = name4(h, s, flags);
    // The salt follows the name directly, and the earlier size check covered only the name, so its
    // 8 bytes are checked separately.
    const std::size_t saltPos = s.namePos + s.nameSize;
    if ((flags & 0x0400) != 0) {
        if (saltPos + 8 > size)
            return ERAR_BAD_DATA;
        std::memcpy(f.salt3.data(), h.data() + saltPos, 8);
    }
    f.packSize = s.packed;
    f.unpSize = s.unpacked;
    f.hostOs = h[15];
    f.crc = get32(h.data() + 16);
    f.dosTime = get32(h.data() + 20);
    f.unpVer = h[24];
    f.method = h[25];
    f.attr = get32(h.data() + 28);
    f.splitBefore = (flags & 0x0001) != 0;
    f.splitAfter = (flags & 0x0002) != 0;
    f.encrypted = (flags & 0x0004) != 0;
    f.solid = (flags & 0x0010) != 0;
    // The same three bits hold the dictionary size or, when all are set, mark a directory: 0x0040
    // gives 2, while a directory also gets 7 in dictionaryBits.
    f.directory = (flags & 0x00E0) == 0x00E0;
    f.dictionaryBits = (flags & 0x00E0) >> 5;
    // With this host the upper bits of attr are a Unix mode, in which 0xA000 is a symbolic link.
    f.link = f.hostOs == 3 && (f.attr & 0xF000) == 0xA000;
    return ERAR_SUCCESS;
}

void readEnd4(const std::vector<std::uint8_t>& h, std::uint32_t size, std::uint32_t flags, Block& block)
{
    block.kind = Block::Kind::End;
    block.moreVolumes = (flags & 0x0001) != 0;
    std::size_t pos = 7;
    if ((flags & 0x0002) != 0)
        pos += 4;
    // The number sits at offset 7, or at 11 behind the optional 4 bytes. If it does not fit,
    // hasVolumeNumber stays false and nextPiece skips the comparison.
    if ((flags & 0x0008) != 0 && pos + 2 <= size) {
        block.hasVolumeNumber = true;
        block.volumeNumber = get16(h.data() + pos);
    }
}

} // namespace

// One block whose header bytes are h: ERAR_SUCCESS with the block filled in, an error, or
// nullopt for a block that is skipped.
std::optional<int> VolumeReader::readBlock4(const std::vector<std::uint8_t>& h, std::uint64_t headerEnd, Block& block)
{
    const std::uint32_t size = get16(h.data() + 5);
    // Encrypted headers carry no separate password check here, so a CRC mismatch is taken as a
    // wrong password.
    if ((crc32Update(0, h.data() + 2, size - 2) & 0xFFFF) != get16(h.data()))
        return headersEncrypted_ ? ERAR_BAD_PASSWORD : ERAR_BAD_DATA;
    const std::uint8_t type = h[2];
    const std::uint32_t flags = get16(h.data() + 3);
    std::uint64_t dataSize = 0;
    // Service headers share the file header's size fields, so they are parsed to find how much
    // data to skip, but are not handed out.
    if (type == 0x74 || type == 0x7A) {
        const std::optional<Sizes4> sizes = readSizes4(h, size, flags);
        if (!sizes)
            return ERAR_BAD_DATA;
        dataSize = sizes->packed;
        if (type == 0x74) {
            if (const int f = readFile4(h, size, flags, *sizes, block.file); f != ERAR_SUCCESS)
                return f;
            block.file.dataOffset = headerEnd;
            // The position moves past the data at once, so the next call works whether or not the
            // caller read the entry.
            position_ = headerEnd + dataSize;
            block.kind = Block::Kind::File;
            return ERAR_SUCCESS;
        }
    } else if (type == 0x7B) {
        readEnd4(h, size, flags, block);
        position_ = headerEnd;
        return ERAR_SUCCESS;
    } else if ((flags & 0x8000) != 0) {
        // The data size of other blocks takes 4 bytes after the 7 common ones.
        if (size < 11)
            return ERAR_BAD_DATA;
        dataSize = get32(h.data() + 7);
    }
    position_ = headerEnd + dataSize;
    return std::nullopt;
}

} // namespace unrar
