#include "unrar/RarFormat.h"
#include "unrar/RarText.h"
#include "unrar/unrar.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace unrar {
namespace {

constexpr std::uint8_t kSignature4[7] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
constexpr std::uint8_t kSignature5[8] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x01, 0x00};
constexpr std::size_t kMaxHeader = 2 * 1024 * 1024;

std::uint32_t get16(const std::uint8_t* p) { return static_cast<std::uint32_t>(p[0] | (p[1] << 8)); }
std::uint32_t get32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8)
           | (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint64_t round16(std::uint64_t n) { return (n + 15) / 16 * 16; }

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
        const std::size_t extra = c < 0x80 ? 0 : c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 ? 1 : 9;
        valid = extra < 4 && i + extra < bytes.size() + (extra == 0 ? 1 : 0);
        for (std::size_t k = 1; valid && k <= extra; ++k)
            valid = i + k < bytes.size() && (static_cast<unsigned char>(bytes[i + k]) & 0xC0) == 0x80;
        i += 1 + extra;
    }
    if (valid)
        return bytes;
    std::string out;
    for (const char c : bytes)
        appendUtf8(out, static_cast<unsigned char>(c));
    return out;
}

std::string slashes(std::string name)
{
    for (char& c : name)
        if (c == '\\')
            c = '/';
    return name;
}

// A little-endian base-128 number of RAR 5.0.
struct VintReader {
    const std::uint8_t* p;
    std::size_t size;
    std::size_t pos = 0;
    bool failed = false;

    std::uint64_t vint()
    {
        std::uint64_t value = 0;
        for (unsigned shift = 0; shift < 70; shift += 7) {
            if (pos >= size) { failed = true; return 0; }
            const std::uint8_t b = p[pos++];
            value |= static_cast<std::uint64_t>(b & 0x7F) << shift;
            if ((b & 0x80) == 0)
                return value;
        }
        failed = true;
        return 0;
    }
    std::uint32_t u32()
    {
        if (pos + 4 > size) { failed = true; return 0; }
        const std::uint32_t v = get32(p + pos);
        pos += 4;
        return v;
    }
    bool bytes(std::uint8_t* out, std::size_t n)
    {
        if (pos + n > size) { failed = true; return false; }
        std::memcpy(out, p + pos, n);
        pos += n;
        return true;
    }
};

} // namespace

std::string decodeRar4Unicode(const std::string& plain, const std::uint8_t* enc, std::size_t size)
{
    std::string out;
    if (size == 0)
        return nameFromBytes(plain);
    const std::uint32_t high = enc[0];
    std::size_t pos = 1;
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
                for (length = (length & 0x7F) + 2; length > 0 && decoded < plain.size(); --length, ++decoded)
                    appendUtf8(out, ((static_cast<unsigned char>(plain[decoded]) + correction) & 0xFF) + (high << 8));
            } else {
                for (length += 2; length > 0 && decoded < plain.size(); --length, ++decoded)
                    appendUtf8(out, static_cast<unsigned char>(plain[decoded]));
            }
            break;
        }
        }
        flags = (flags << 2) & 0xFF;
        flagBits -= 2;
    }
    return out;
}

VolumeReader::~VolumeReader()
{
    if (fd_ >= 0)
        ::close(fd_);
}

long long VolumeReader::readAt(std::uint64_t offset, void* buffer, std::size_t bytes) const
{
    std::size_t done = 0;
    auto* out = static_cast<std::uint8_t*>(buffer);
    while (done < bytes) {
        const ssize_t n = ::pread(fd_, out + done, bytes - done, static_cast<off_t>(offset + done));
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<long long>(done);
}

int VolumeReader::open(const std::string& path)
{
    path_ = path;
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0)
        return ERAR_EOPEN;
    struct stat info {};
    if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode))
        return ERAR_EOPEN;
    size_ = static_cast<std::uint64_t>(info.st_size);
    std::uint8_t head[8] = {};
    if (readAt(0, head, 8) < 7)
        return ERAR_BAD_ARCHIVE;
    if (std::memcmp(head, kSignature5, 8) == 0) {
        format_ = Format::Rar5;
        position_ = 8;
        return ERAR_SUCCESS;
    }
    if (std::memcmp(head, kSignature4, 7) != 0)
        return ERAR_BAD_ARCHIVE;
    format_ = Format::Rar4;
    return readMain4(7);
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
    if ((crc32Update(0, header.data() + 2, size - 2) & 0xFFFF) != get16(header.data()))
        return ERAR_BAD_DATA;
    const std::uint32_t flags = get16(header.data() + 3);
    main_.volume = (flags & 0x0001) != 0;
    main_.locked = (flags & 0x0004) != 0;
    main_.solid = (flags & 0x0008) != 0;
    main_.newNumbering = (flags & 0x0010) != 0;
    headersEncrypted_ = (flags & 0x0080) != 0;
    main_.firstVolume = (flags & 0x0100) != 0;
    mainRead_ = true;
    position_ = offset + size;
    return ERAR_SUCCESS;
}

int VolumeReader::ensurePassword(const PasswordSource& password)
{
    if (headerPassword_)
        return ERAR_SUCCESS;
    std::optional<std::string> given = password ? password() : std::nullopt;
    if (!given)
        return ERAR_MISSING_PASSWORD;
    headerPassword_ = *given;
    return ERAR_SUCCESS;
}

// The bytes of the header at position_ (decrypted when the headers are), and the position
// right after them.
int VolumeReader::readHeaderBytes(std::vector<std::uint8_t>& header, std::uint64_t& headerEnd,
                                  const PasswordSource& password)
{
    const bool rar5 = format_ == Format::Rar5;
    if (!headersEncrypted_) {
        std::uint8_t first[16] = {};
        const long long got = readAt(position_, first, rar5 ? 16 : 7);
        if (got == 0)
            return ERAR_END_ARCHIVE;
        std::uint64_t size = 0;
        if (rar5) {
            VintReader r{first + 4, static_cast<std::size_t>(got > 4 ? got - 4 : 0)};
            const std::uint64_t body = r.vint();
            if (got < 5 || r.failed)
                return ERAR_BAD_DATA;
            size = 4 + r.pos + body;
        } else {
            if (got < 7)
                return ERAR_BAD_DATA;
            size = get16(first + 5);
            if (size < 7)
                return ERAR_BAD_DATA;
        }
        if (size > kMaxHeader)
            return ERAR_BAD_DATA;
        header.resize(size);
        if (readAt(position_, header.data(), size) != static_cast<long long>(size))
            return ERAR_BAD_DATA;
        headerEnd = position_ + size;
        return ERAR_SUCCESS;
    }

    // Encrypted: RAR 3.x puts an 8-byte salt before each header, RAR 5.0 a 16-byte IV.
    const std::size_t lead = rar5 ? 16 : 8;
    std::uint8_t prefix[16] = {};
    const long long got = readAt(position_, prefix, lead);
    if (got == 0)
        return ERAR_END_ARCHIVE;
    if (got != static_cast<long long>(lead))
        return ERAR_BAD_DATA;
    if (const int r = ensurePassword(password); r != ERAR_SUCCESS)
        return r;
    std::unique_ptr<CbcDecryptor> cipher;
    if (rar5) {
        if (!keys5_)
            return ERAR_BAD_DATA;
        cipher = std::make_unique<CbcDecryptor>(keys5_->key.data(), 32, prefix);
    } else {
        std::array<std::uint8_t, 8> salt{};
        std::memcpy(salt.data(), prefix, 8);
        auto found = keys3_.find(salt);
        if (found == keys3_.end())
            found = keys3_.emplace(salt, rar3Key(*headerPassword_, salt)).first;
        cipher = std::make_unique<CbcDecryptor>(found->second.key.data(), 16, found->second.iv.data());
    }
    std::vector<std::uint8_t> block(16);
    if (readAt(position_ + lead, block.data(), 16) != 16 || !cipher->decrypt(block.data(), 16))
        return ERAR_BAD_DATA;
    std::uint64_t size = 0;
    if (rar5) {
        VintReader r{block.data() + 4, 12};
        const std::uint64_t body = r.vint();
        if (r.failed)
            return ERAR_BAD_PASSWORD;
        size = 4 + r.pos + body;
    } else {
        size = get16(block.data() + 5);
        if (size < 7)
            return ERAR_BAD_PASSWORD;
    }
    const std::uint64_t padded = round16(size);
    // Without a check value, a wrong password shows as a header that cannot be what it says.
    if (size > kMaxHeader || position_ + lead + padded > size_)
        return ERAR_BAD_PASSWORD;
    header.resize(padded);
    std::memcpy(header.data(), block.data(), 16);
    if (padded > 16) {
        if (readAt(position_ + lead + 16, header.data() + 16, padded - 16) != static_cast<long long>(padded - 16)
            || !cipher->decrypt(header.data() + 16, padded - 16))
            return ERAR_BAD_DATA;
    }
    header.resize(size);
    headerEnd = position_ + lead + padded;
    return ERAR_SUCCESS;
}

int VolumeReader::next(Block& block, const PasswordSource& password)
{
    block = Block{};
    return format_ == Format::Rar5 ? next5(block, password) : next4(block, password);
}

int VolumeReader::next4(Block& block, const PasswordSource& password)
{
    while (true) {
        std::vector<std::uint8_t> h;
        std::uint64_t headerEnd = 0;
        const int r = readHeaderBytes(h, headerEnd, password);
        if (r != ERAR_SUCCESS)
            return r;
        const std::uint32_t size = get16(h.data() + 5);
        if ((crc32Update(0, h.data() + 2, size - 2) & 0xFFFF) != get16(h.data()))
            return headersEncrypted_ ? ERAR_BAD_PASSWORD : ERAR_BAD_DATA;
        const std::uint8_t type = h[2];
        const std::uint32_t flags = get16(h.data() + 3);
        std::uint64_t dataSize = 0;
        if (type == 0x74 || type == 0x7A) {
            if (size < 32)
                return ERAR_BAD_DATA;
            dataSize = get32(h.data() + 7);
            std::uint64_t unp = get32(h.data() + 11);
            std::size_t pos = 32;
            if ((flags & 0x0100) != 0) {
                if (size < 40)
                    return ERAR_BAD_DATA;
                dataSize |= static_cast<std::uint64_t>(get32(h.data() + 32)) << 32;
                unp |= static_cast<std::uint64_t>(get32(h.data() + 36)) << 32;
                pos = 40;
            }
            const std::uint32_t nameSize = get16(h.data() + 26);
            if (pos + nameSize > size)
                return ERAR_BAD_DATA;
            if (type == 0x74) {
                FileHeader& f = block.file;
                const std::string raw(reinterpret_cast<const char*>(h.data() + pos), nameSize);
                if ((flags & 0x0200) != 0) {
                    const std::size_t zero = raw.find('\0');
                    f.name = zero == std::string::npos
                                 ? nameFromBytes(raw)
                                 : decodeRar4Unicode(raw.substr(0, zero), h.data() + pos + zero + 1,
                                                     nameSize - zero - 1);
                } else {
                    f.name = nameFromBytes(raw.substr(0, raw.find('\0')));
                }
                f.name = slashes(f.name);
                pos += nameSize;
                if ((flags & 0x0400) != 0) {
                    if (pos + 8 > size)
                        return ERAR_BAD_DATA;
                    std::memcpy(f.salt3.data(), h.data() + pos, 8);
                }
                f.packSize = dataSize;
                f.unpSize = unp;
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
                f.directory = (flags & 0x00E0) == 0x00E0;
                f.dictionaryBits = (flags & 0x00E0) >> 5;
                f.link = f.hostOs == 3 && (f.attr & 0xF000) == 0xA000;
                f.dataOffset = headerEnd;
                position_ = headerEnd + dataSize;
                block.kind = Block::Kind::File;
                return ERAR_SUCCESS;
            }
        } else if (type == 0x7B) {
            block.kind = Block::Kind::End;
            block.moreVolumes = (flags & 0x0001) != 0;
            std::size_t pos = 7;
            if ((flags & 0x0002) != 0)
                pos += 4;
            if ((flags & 0x0008) != 0 && pos + 2 <= size) {
                block.hasVolumeNumber = true;
                block.volumeNumber = get16(h.data() + pos);
            }
            position_ = headerEnd;
            return ERAR_SUCCESS;
        } else if ((flags & 0x8000) != 0) {
            if (size < 11)
                return ERAR_BAD_DATA;
            dataSize = get32(h.data() + 7);
        }
        position_ = headerEnd + dataSize;
    }
}

int VolumeReader::next5(Block& block, const PasswordSource& password)
{
    while (true) {
        std::vector<std::uint8_t> h;
        std::uint64_t headerEnd = 0;
        int r = readHeaderBytes(h, headerEnd, password);
        if (r != ERAR_SUCCESS)
            return r;
        if (h.size() < 6 || crc32Update(0, h.data() + 4, h.size() - 4) != get32(h.data()))
            return headersEncrypted_ ? ERAR_BAD_PASSWORD : ERAR_BAD_DATA;
        VintReader v{h.data() + 4, h.size() - 4};
        v.vint();
        const std::uint64_t type = v.vint();
        const std::uint64_t flags = v.vint();
        const std::uint64_t extraSize = (flags & 0x0001) != 0 ? v.vint() : 0;
        const std::uint64_t dataSize = (flags & 0x0002) != 0 ? v.vint() : 0;
        if (v.failed || extraSize > h.size())
            return ERAR_BAD_DATA;
        const std::size_t extraStart = h.size() - static_cast<std::size_t>(extraSize);
        position_ = headerEnd + dataSize;

        if (type == 4) {  // archive encryption header
            const std::uint64_t version = v.vint();
            const std::uint64_t encFlags = v.vint();
            std::uint8_t count = 0;
            v.bytes(&count, 1);
            v.bytes(salt5_.data(), 16);
            hasCheck_ = (encFlags & 0x0001) != 0;
            if (hasCheck_)
                v.bytes(check5_.data(), 12);
            if (v.failed || version != 0)
                return ERAR_UNKNOWN_FORMAT;
            lg2Count_ = count;
            if (const int p = ensurePassword(password); p != ERAR_SUCCESS)
                return p;
            keys5_ = rar5Keys(*headerPassword_, salt5_, lg2Count_);
            if (!keys5_)
                return ERAR_BAD_DATA;
            if (hasCheck_ && rar5CheckRecordSound(check5_.data())
                && std::memcmp(keys5_->check.data(), check5_.data(), 8) != 0)
                return ERAR_BAD_PASSWORD;
            headersEncrypted_ = true;
            continue;
        }
        if (type == 1) {  // main archive header
            const std::uint64_t archiveFlags = v.vint();
            main_.volume = (archiveFlags & 0x0001) != 0;
            main_.hasVolumeNumber = (archiveFlags & 0x0002) != 0;
            main_.volumeNumber = main_.hasVolumeNumber ? static_cast<unsigned>(v.vint()) : 0;
            main_.firstVolume = main_.volumeNumber == 0;
            main_.solid = (archiveFlags & 0x0004) != 0;
            main_.locked = (archiveFlags & 0x0010) != 0;
            main_.newNumbering = true;
            mainRead_ = true;
            continue;
        }
        if (type == 5) {
            block.kind = Block::Kind::End;
            block.moreVolumes = (v.vint() & 0x0001) != 0;
            return ERAR_SUCCESS;
        }
        if (type != 2)
            continue;  // service headers (comments, recovery records, ...)

        FileHeader& f = block.file;
        const std::uint64_t fileFlags = v.vint();
        f.unpSize = v.vint();
        f.attr = static_cast<std::uint32_t>(v.vint());
        if ((fileFlags & 0x0002) != 0)
            f.dosTime = v.u32();
        f.hasCrc = (fileFlags & 0x0004) != 0;
        if (f.hasCrc)
            f.crc = v.u32();
        const std::uint64_t compression = v.vint();
        f.hostOs = static_cast<unsigned>(v.vint());
        const std::uint64_t nameLength = v.vint();
        if (v.failed || v.pos + nameLength > extraStart - 4)
            return ERAR_BAD_DATA;
        f.name = slashes(std::string(reinterpret_cast<const char*>(h.data() + 4 + v.pos), nameLength));
        f.directory = (fileFlags & 0x0001) != 0;
        f.method = 0x30 + static_cast<unsigned>((compression >> 7) & 7);
        f.solid = (compression & 0x40) != 0;
        f.dictionaryBits = static_cast<unsigned>((compression >> 10) & 15);
        f.compressionInfo = compression;
        f.unpVer = 50;
        f.splitBefore = (flags & 0x0008) != 0;
        f.splitAfter = (flags & 0x0010) != 0;
        f.packSize = dataSize;
        f.dataOffset = headerEnd;
        f.link = f.hostOs == 1 && (f.attr & 0xF000) == 0xA000;

        // Extra records: encryption (1) and redirection (5) matter here.
        VintReader e{h.data() + extraStart, static_cast<std::size_t>(extraSize)};
        while (e.pos < e.size && !e.failed) {
            const std::uint64_t recordSize = e.vint();
            const std::size_t recordStart = e.pos;
            if (e.failed || recordSize > e.size - recordStart)
                return ERAR_BAD_DATA;
            const std::uint64_t recordType = e.vint();
            if (recordType == 1) {
                const std::uint64_t version = e.vint();
                const std::uint64_t encFlags = e.vint();
                std::uint8_t count = 0;
                e.bytes(&count, 1);
                e.bytes(f.salt5.data(), 16);
                e.bytes(f.iv5.data(), 16);
                f.hasCheck = (encFlags & 0x0001) != 0;
                if (f.hasCheck)
                    e.bytes(f.check5.data(), 12);
                f.useMac = (encFlags & 0x0002) != 0;
                f.lg2Count = count;
                f.encrypted = true;
                if (version != 0)
                    return ERAR_UNKNOWN_FORMAT;
            } else if (recordType == 5) {
                f.link = true;
            }
            e.pos = recordStart + static_cast<std::size_t>(recordSize);
        }
        if (e.failed)
            return ERAR_BAD_DATA;
        block.kind = Block::Kind::File;
        return ERAR_SUCCESS;
    }
}

} // namespace unrar
