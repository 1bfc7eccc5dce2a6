// The blocks of a RAR 5.0 volume: the archive encryption header, the main header, file headers
// with their extra records, service headers (skipped) and the end block.
#include "unrar/RarFormat.h"
#include "unrar/RarText.h"
#include "unrar/RarVint.h"
#include "unrar/unrar.h"

#include <cstring>

namespace unrar {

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
