// The blocks of a RAR 5.0 volume: the archive encryption header, the main header, file headers
// with their extra records, service headers (skipped) and the end block.
#include "unrar/RarFormat.h"
#include "unrar/RarText.h"
#include "unrar/RarVint.h"
#include "unrar/unrar.h"

#include <cstring>
#include <optional>

namespace unrar {
namespace {

enum HeaderType : std::uint64_t { kMain = 1, kFile = 2, kEncryption = 4, kEnd = 5 };

// What every RAR 5.0 header starts with after its CRC and size.
struct Head5 {
    std::uint64_t type = 0;
    std::uint64_t flags = 0;
    std::uint64_t extraSize = 0;
    std::uint64_t dataSize = 0;
    std::size_t extraStart = 0;  // where the extra area begins in the header's bytes
};

// v stands after the header size; headerBytes is the whole header, CRC included.
std::optional<Head5> readHead5(VintReader& v, std::size_t headerBytes)
{
    Head5 head;
    head.type = v.vint();
    head.flags = v.vint();
    head.extraSize = (head.flags & 0x0001) != 0 ? v.vint() : 0;
    head.dataSize = (head.flags & 0x0002) != 0 ? v.vint() : 0;
    if (v.failed || head.extraSize > headerBytes)
        return std::nullopt;
    head.extraStart = headerBytes - static_cast<std::size_t>(head.extraSize);
    return head;
}

// The key derivation fields that the archive encryption header and a file's encryption record
// share: the version, the flags, log2 of the iteration count and the salt.
struct Kdf5 {
    std::uint64_t version = 0;
    std::uint64_t flags = 0;
    std::uint8_t count = 0;
};

Kdf5 readKdf5(VintReader& v, std::uint8_t* salt)
{
    Kdf5 kdf;
    kdf.version = v.vint();
    kdf.flags = v.vint();
    v.bytes(&kdf.count, 1);
    v.bytes(salt, 16);
    return kdf;
}

// A file's encryption record (the bytes after its type).
int readFileEncryption5(VintReader& e, FileHeader& f)
{
    const Kdf5 kdf = readKdf5(e, f.salt5.data());
    e.bytes(f.iv5.data(), 16);
    f.hasCheck = (kdf.flags & 0x0001) != 0;
    if (f.hasCheck)
        e.bytes(f.check5.data(), 12);
    f.useMac = (kdf.flags & 0x0002) != 0;
    f.lg2Count = kdf.count;
    f.encrypted = true;
    return kdf.version != 0 ? ERAR_UNKNOWN_FORMAT : ERAR_SUCCESS;
}

// The extra records of a file header: encryption (1) and redirection (5) matter here.
int readFileExtras5(VintReader e, FileHeader& f)
{
    while (e.pos < e.size && !e.failed) {
        const std::uint64_t recordSize = e.vint();
        const std::size_t recordStart = e.pos;
        if (e.failed || recordSize > e.size - recordStart)
            return ERAR_BAD_DATA;
        const std::uint64_t recordType = e.vint();
        if (recordType == 1) {
            if (const int r = readFileEncryption5(e, f); r != ERAR_SUCCESS)
                return r;
        } else if (recordType == 5) {
            f.link = true;
        }
        e.pos = recordStart + static_cast<std::size_t>(recordSize);
    }
    return e.failed ? ERAR_BAD_DATA : ERAR_SUCCESS;
}

// The fields of a file header after its common start; h is the whole header.
int readFile5(const std::vector<std::uint8_t>& h, VintReader& v, const Head5& head, std::uint64_t headerEnd,
              FileHeader& f)
{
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
    if (v.failed || v.pos + nameLength > head.extraStart - 4)
        return ERAR_BAD_DATA;
    f.name = slashes(std::string(reinterpret_cast<const char*>(v.p + v.pos), nameLength));
    f.directory = (fileFlags & 0x0001) != 0;
    f.method = 0x30 + static_cast<unsigned>((compression >> 7) & 7);
    f.solid = (compression & 0x40) != 0;
    f.dictionaryBits = static_cast<unsigned>((compression >> 10) & 15);
    f.compressionInfo = compression;
    f.unpVer = 50;
    f.splitBefore = (head.flags & 0x0008) != 0;
    f.splitAfter = (head.flags & 0x0010) != 0;
    f.packSize = head.dataSize;
    f.dataOffset = headerEnd;
    f.link = f.hostOs == 1 && (f.attr & 0xF000) == 0xA000;
    return readFileExtras5(VintReader{h.data() + head.extraStart, static_cast<std::size_t>(head.extraSize)}, f);
}

} // namespace

// The archive encryption header: from here on every header is encrypted with the keys it names.
int VolumeReader::readEncryption5(VintReader& v, const PasswordSource& password)
{
    const Kdf5 kdf = readKdf5(v, salt5_.data());
    hasCheck_ = (kdf.flags & 0x0001) != 0;
    if (hasCheck_)
        v.bytes(check5_.data(), 12);
    if (v.failed || kdf.version != 0)
        return ERAR_UNKNOWN_FORMAT;
    lg2Count_ = kdf.count;
    if (const int p = ensurePassword(password); p != ERAR_SUCCESS)
        return p;
    keys5_ = rar5Keys(*headerPassword_, salt5_, lg2Count_);
    if (!keys5_)
        return ERAR_BAD_DATA;
    if (hasCheck_ && rar5CheckRecordSound(check5_.data()) && std::memcmp(keys5_->check.data(), check5_.data(), 8) != 0)
        return ERAR_BAD_PASSWORD;
    headersEncrypted_ = true;
    return ERAR_SUCCESS;
}

void VolumeReader::readMain5(VintReader& v)
{
    const std::uint64_t archiveFlags = v.vint();
    main_.volume = (archiveFlags & 0x0001) != 0;
    main_.hasVolumeNumber = (archiveFlags & 0x0002) != 0;
    main_.volumeNumber = main_.hasVolumeNumber ? static_cast<unsigned>(v.vint()) : 0;
    main_.firstVolume = main_.volumeNumber == 0;
    main_.solid = (archiveFlags & 0x0004) != 0;
    main_.locked = (archiveFlags & 0x0010) != 0;
    main_.newNumbering = true;
    mainRead_ = true;
}

// One block whose header bytes are h: ERAR_SUCCESS with the block filled in, an error, or
// nullopt for a block that is read for the volume's sake (encryption, main header) or skipped.
std::optional<int> VolumeReader::readBlock5(const std::vector<std::uint8_t>& h, std::uint64_t headerEnd, Block& block,
                                            const PasswordSource& password)
{
    if (h.size() < 6 || crc32Update(0, h.data() + 4, h.size() - 4) != get32(h.data()))
        return headersEncrypted_ ? ERAR_BAD_PASSWORD : ERAR_BAD_DATA;
    VintReader v{h.data() + 4, h.size() - 4};
    v.vint();  // the header size, known already
    const std::optional<Head5> head = readHead5(v, h.size());
    if (!head)
        return ERAR_BAD_DATA;
    position_ = headerEnd + head->dataSize;
    switch (head->type) {
    case kEncryption:
        if (const int e = readEncryption5(v, password); e != ERAR_SUCCESS)
            return e;
        return std::nullopt;
    case kMain:
        readMain5(v);
        return std::nullopt;
    case kEnd:
        block.kind = Block::Kind::End;
        block.moreVolumes = (v.vint() & 0x0001) != 0;
        return ERAR_SUCCESS;
    case kFile:
        if (const int f = readFile5(h, v, *head, headerEnd, block.file); f != ERAR_SUCCESS)
            return f;
        block.kind = Block::Kind::File;
        return ERAR_SUCCESS;
    default:
        return std::nullopt;  // service headers (comments, recovery records, ...)
    }
}

} // namespace unrar
