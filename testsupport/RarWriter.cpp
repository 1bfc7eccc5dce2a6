#include "testsupport/RarWriter.h"

#include "unrar/RarCrypto.h"
#include "unrar/RarPlain.h"
#include "unrar/RarText.h"
#include "unrar/RarVolumes.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>

namespace testsupport {
namespace {

using unrar::put16;
using unrar::put32;
using unrar::putVint;

using Bytes = std::vector<std::uint8_t>;

void append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }
void append(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }

Bytes randomBytes(std::size_t n)
{
    static std::mt19937 generator(12345);
    Bytes out(n);
    for (auto& b : out)
        b = static_cast<std::uint8_t>(generator());
    return out;
}

std::uint32_t crcOf(const Bytes& b, std::size_t from = 0, std::size_t to = std::string::npos)
{
    to = std::min(to, b.size());
    return unrar::crc32Update(0, b.data() + from, to - from);
}

Bytes pad16(Bytes b)
{
    b.resize((b.size() + 15) / 16 * 16, 0);
    return b;
}

// One entry's bytes as they go into the archive, with its encryption parameters.
struct Packed {
    Bytes data;
    std::array<std::uint8_t, 8> salt3{};
    std::array<std::uint8_t, 16> salt5{}, iv5{};
    std::array<std::uint8_t, 32> hashKey{};
    std::array<std::uint8_t, 8> check{};
};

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

    void startVolume()
    {
        volumes_.emplace_back();
        budget_ = o_.volumeData;
        const unsigned index = static_cast<unsigned>(volumes_.size() - 1);
        if (o_.format == 4) {
            append(v(), Bytes{0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00});
            std::uint32_t flags = 0;
            if (multi()) flags |= 0x0001 | (o_.newNaming ? 0x0010u : 0u) | (index == 0 ? 0x0100u : 0u);
            if (encrypted() && o_.encryptHeaders) flags |= 0x0080;
            Bytes body{0x73};
            put16(body, flags);
            put16(body, 13);
            body.resize(body.size() + 6, 0);
            header4(body, false);
        } else {
            append(v(), Bytes{0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x01, 0x00});
            if (encrypted() && o_.encryptHeaders) {
                if (!headerKeys_) {
                    const Bytes salt = randomBytes(16);
                    std::memcpy(headerSalt_.data(), salt.data(), 16);
                    headerKeys_ = unrar::rar5Keys(o_.password, headerSalt_, o_.kdfCount);
                }
                Bytes body;
                putVint(body, 4);
                putVint(body, 0);
                putVint(body, 0);   // version
                putVint(body, 1);   // check value present
                body.push_back(static_cast<std::uint8_t>(o_.kdfCount));
                body.insert(body.end(), headerSalt_.begin(), headerSalt_.end());
                append(body, checkRecord(headerKeys_->check));
                header5(body, false);
            }
            Bytes body;
            putVint(body, 1);
            putVint(body, 0);
            std::uint64_t flags = multi() ? 0x0001 : 0;
            if (index > 0) flags |= 0x0002;
            putVint(body, flags);
            if (index > 0) putVint(body, index);
            header5(body, true);
        }
    }

    static Bytes checkRecord(const std::array<std::uint8_t, 8>& check)
    {
        const std::array<std::uint8_t, 12> record = unrar::rar5CheckRecord(check);
        return Bytes(record.begin(), record.end());
    }

    // RAR4 block: body starts at HEAD_TYPE; the CRC16 goes before it.
    void header4(const Bytes& body, bool encryptable)
    {
        Bytes block;
        put16(block, crcOf(body) & 0xFFFF);
        append(block, body);
        if (encryptable && encrypted() && o_.encryptHeaders) {
            const Bytes salt = randomBytes(8);
            std::array<std::uint8_t, 8> s{};
            std::memcpy(s.data(), salt.data(), 8);
            const unrar::Rar3Key key = unrar::rar3Key(o_.password, s);
            Bytes padded = pad16(block);
            unrar::aesCbcEncrypt(key.key.data(), 16, key.iv.data(), padded.data(), padded.size());
            append(v(), salt);
            append(v(), padded);
        } else {
            append(v(), block);
        }
    }

    void header5(const Bytes& body, bool encryptable)
    {
        Bytes sized;
        putVint(sized, body.size());
        append(sized, body);
        Bytes block;
        put32(block, crcOf(sized));
        append(block, sized);
        if (encryptable && headerKeys_) {
            const Bytes iv = randomBytes(16);
            Bytes padded = pad16(block);
            unrar::aesCbcEncrypt(headerKeys_->key.data(), 32, iv.data(), padded.data(), padded.size());
            append(v(), iv);
            append(v(), padded);
        } else {
            append(v(), block);
        }
    }

    void finishVolume(bool more)
    {
        const unsigned index = static_cast<unsigned>(volumes_.size() - 1);
        if (o_.format == 4) {
            Bytes body{0x7B};
            put16(body, (more ? 0x0001u : 0u) | (o_.volumeNumbers ? 0x0008u : 0u) | 0x4000u);
            put16(body, o_.volumeNumbers ? 9 : 7);
            if (o_.volumeNumbers) put16(body, index);
            header4(body, true);
        } else {
            Bytes body;
            putVint(body, 5);
            putVint(body, 0);
            putVint(body, more ? 1 : 0);
            header5(body, true);
        }
    }

    Packed pack(const RarEntry& e)
    {
        Packed p;
        p.data = e.data;
        if (!encrypted() || e.directory)
            return p;
        p.data = pad16(p.data);
        if (o_.format == 4) {
            const Bytes salt = randomBytes(8);
            std::memcpy(p.salt3.data(), salt.data(), 8);
            const unrar::Rar3Key key = unrar::rar3Key(o_.password, p.salt3);
            unrar::aesCbcEncrypt(key.key.data(), 16, key.iv.data(), p.data.data(), p.data.size());
        } else {
            const Bytes salt = randomBytes(16), iv = randomBytes(16);
            std::memcpy(p.salt5.data(), salt.data(), 16);
            std::memcpy(p.iv5.data(), iv.data(), 16);
            const auto keys = unrar::rar5Keys(o_.password, p.salt5, o_.kdfCount);
            p.hashKey = keys->hashKey;
            p.check = keys->check;
            unrar::aesCbcEncrypt(keys->key.data(), 32, p.iv5.data(), p.data.data(), p.data.size());
        }
        return p;
    }

    void writeEntry(const RarEntry& e)
    {
        const Packed p = pack(e);
        const std::uint32_t wholeCrc = crcOf(e.data);
        std::size_t offset = 0;
        bool before = false;
        do {
            std::size_t n = p.data.size() - offset;
            bool after = false;
            if (multi() && n > budget_) {
                n = static_cast<std::size_t>(budget_);
                if (encrypted())
                    n -= n % 16;  // encrypted pieces end on a cipher block
                after = true;
            }
            const std::uint32_t crc = after ? crcOf(p.data, offset, offset + n) : wholeCrc;
            if (o_.format == 4)
                fileHeader4(e, p, n, crc, before, after);
            else
                fileHeader5(e, p, n, crc, before, after);
            v().insert(v().end(), p.data.begin() + static_cast<long>(offset), p.data.begin() + static_cast<long>(offset + n));
            offset += n;
            budget_ -= std::min<std::uint64_t>(budget_, n);
            if (after) {
                finishVolume(true);
                startVolume();
                before = true;
            }
        } while (offset < p.data.size());
    }

    void fileHeader4(const RarEntry& e, const Packed& p, std::size_t n, std::uint32_t crc, bool before, bool after)
    {
        std::uint32_t flags = 0x8000 | (before ? 0x0001u : 0u) | (after ? 0x0002u : 0u);
        const bool enc = encrypted() && !e.directory;
        if (enc) flags |= 0x0004 | 0x0400;
        if (e.directory) flags |= 0x00E0;
        bool ascii = true;
        for (const char c : e.name) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        if (!ascii) flags |= 0x0200;
        Bytes body{0x74};
        put16(body, flags);
        const std::size_t sizeAt = body.size();
        put16(body, 0);
        put32(body, static_cast<std::uint32_t>(n));
        put32(body, static_cast<std::uint32_t>(e.data.size()));
        body.push_back(3);  // Unix
        put32(body, crc);
        put32(body, 0x5A8E3C21);  // a DOS date and time
        body.push_back(29);
        body.push_back(0x30);
        put16(body, static_cast<std::uint32_t>(e.name.size()));
        put32(body, e.directory ? 040755u : e.link ? 0120777u : 0100644u);
        append(body, e.name);
        if (enc) body.insert(body.end(), p.salt3.begin(), p.salt3.end());
        const std::uint32_t size = static_cast<std::uint32_t>(body.size() + 2);
        body[sizeAt] = static_cast<std::uint8_t>(size);
        body[sizeAt + 1] = static_cast<std::uint8_t>(size >> 8);
        header4(body, true);
    }

    void fileHeader5(const RarEntry& e, const Packed& p, std::size_t n, std::uint32_t crc, bool before, bool after)
    {
        const bool enc = encrypted() && !e.directory;
        Bytes extra;
        if (enc) {
            Bytes record;
            putVint(record, 1);
            putVint(record, 0);
            putVint(record, 0x0001 | 0x0002);
            record.push_back(static_cast<std::uint8_t>(o_.kdfCount));
            record.insert(record.end(), p.salt5.begin(), p.salt5.end());
            record.insert(record.end(), p.iv5.begin(), p.iv5.end());
            append(record, checkRecord(p.check));
            putVint(extra, record.size());
            append(extra, record);
            crc = unrar::rar5CrcMac(p.hashKey, crc);
        }
        if (e.link) {
            Bytes record;
            putVint(record, 5);
            putVint(record, 1);  // Unix symlink
            putVint(record, 0);
            putVint(record, e.data.size());
            append(record, std::string(e.data.begin(), e.data.end()));
            putVint(extra, record.size());
            append(extra, record);
        }
        Bytes body;
        putVint(body, 2);
        putVint(body, 0x0002 | (extra.empty() ? 0u : 0x0001u) | (before ? 0x0008u : 0u) | (after ? 0x0010u : 0u));
        if (!extra.empty()) putVint(body, extra.size());
        putVint(body, n);
        putVint(body, (e.directory ? 0x0001u : 0x0004u));
        putVint(body, e.data.size());
        putVint(body, e.directory ? 040755u : e.link ? 0120777u : 0100644u);
        if (!e.directory) put32(body, crc);
        putVint(body, 0);   // stored
        putVint(body, 1);   // Unix
        putVint(body, e.name.size());
        append(body, e.name);
        append(body, extra);
        header5(body, true);
    }

    std::string first_;
    RarOptions o_;
    std::vector<Bytes> volumes_;
    std::uint64_t budget_ = 0;
    std::unique_ptr<unrar::Rar5Keys> headerKeys_;
    std::array<std::uint8_t, 16> headerSalt_{};
};

} // namespace

bool writeStoredRarFromFile(const std::string& archivePath, const std::string& entryName, const std::string& source,
                            int format)
{
    std::ifstream in(source, std::ios::binary);
    if (!in)
        return false;
    Bytes buffer(1 << 20);
    unrar::FileHeader entry;
    while (in) {
        in.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
        const auto n = static_cast<std::size_t>(in.gcount());
        entry.crc = unrar::crc32Update(entry.crc, buffer.data(), n);
        entry.unpSize += n;
    }
    entry.hostOs = 3;
    entry.unpVer = 29;
    entry.attr = 0100644u;
    entry.dosTime = 0x5A8E3C21;
    const unrar::Format kind = format == 5 ? unrar::Format::Rar5 : unrar::Format::Rar4;
    const Bytes head = unrar::plainArchiveHead(kind, entry, entry.unpSize, entry.crc, entryName);
    const Bytes end = unrar::plainArchiveEnd(kind);
    std::ofstream archive(archivePath, std::ios::binary | std::ios::trunc);
    archive.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
    in.clear();
    in.seekg(0);
    while (in) {
        in.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
        archive.write(reinterpret_cast<const char*>(buffer.data()), in.gcount());
    }
    archive.write(reinterpret_cast<const char*>(end.data()), static_cast<std::streamsize>(end.size()));
    return static_cast<bool>(archive);
}

std::vector<std::string> writeRar(const std::string& firstPath, const std::vector<RarEntry>& entries,
                                  const RarOptions& options)
{
    return Writer(firstPath, options).write(entries);
}

} // namespace testsupport
