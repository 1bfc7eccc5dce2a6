// The header bodies of RAR 5.0 archives as the test RAR writer writes them.
#include "testsupport/RarWriterParts.h"

#include "unrar/RarText.h"

namespace testsupport::rarwriter {

using unrar::put32;
using unrar::putVint;

namespace {

// An extra record: its size, then the record.
void appendRecord(Bytes& extra, const Bytes& record)
{
    // The size counts the record alone, without the size field itself, so a reader can step over a
    // record whose type it doesn't know.
    putVint(extra, record.size());
    append(extra, record);
}

Bytes encryptionRecord(const Packed& p, unsigned kdfCount)
{
    Bytes record;
    putVint(record, 1);
    putVint(record, 0);
    // 0x0001 says that the password check record follows the IV, 0x0002 that the entry's checksum
    // is stored as a keyed MAC, which fileBody5 has to match.
    putVint(record, 0x0001 | 0x0002);
    record.push_back(static_cast<std::uint8_t>(kdfCount));
    record.insert(record.end(), p.salt5.begin(), p.salt5.end());
    record.insert(record.end(), p.iv5.begin(), p.iv5.end());
    append(record, checkRecord(p.check));
    return record;
}

Bytes linkRecord(const RarEntry& e)
{
    Bytes record;
    putVint(record, 5);
    putVint(record, 1);  // Unix symlink
    putVint(record, 0);
    putVint(record, e.data.size());
    append(record, std::string(e.data.begin(), e.data.end()));
    return record;
}

} // namespace

Bytes encryptionBody5(const RarOptions& o, const std::array<std::uint8_t, 16>& salt, const unrar::Rar5Keys& keys)
{
    Bytes body;
    putVint(body, 4);
    putVint(body, 0);
    putVint(body, 0);   // version
    putVint(body, 1);   // check value present
    body.push_back(static_cast<std::uint8_t>(o.kdfCount));
    body.insert(body.end(), salt.begin(), salt.end());
    append(body, checkRecord(keys.check));
    return body;
}

Bytes mainBody5(const RarOptions& o, unsigned volumeIndex)
{
    Bytes body;
    putVint(body, 1);
    putVint(body, 0);
    // The first volume leaves its number out: with volumeData set, volumeIndex 0 gives flags
    // 0x0001 and no number, volumeIndex 2 gives 0x0003 followed by 2.
    std::uint64_t flags = o.volumeData > 0 ? 0x0001 : 0;
    if (volumeIndex > 0)
        flags |= 0x0002;
    putVint(body, flags);
    if (volumeIndex > 0)
        putVint(body, volumeIndex);
    return body;
}

Bytes endBody5(bool more)
{
    Bytes body;
    putVint(body, 5);
    putVint(body, 0);
    putVint(body, more ? 1 : 0);
    return body;
}

// The extra area is built first because its flag and size are written near the start of the body,
// though its bytes go last. The first piece of an encrypted, split entry gets the flags 0x0001 |
// 0x0002 | 0x0010 = 0x0013.
Bytes fileBody5(const RarEntry& e, const Packed& p, Piece piece, bool encrypted, unsigned kdfCount)
{
    Bytes extra;
    if (encrypted) {
        appendRecord(extra, encryptionRecord(p, kdfCount));
        // piece is a by-value copy, so putting the MAC in place of its checksum leaves the
        // caller's piece alone.
        piece.crc = unrar::rar5CrcMac(p.hashKey, piece.crc);
    }
    if (e.link)
        appendRecord(extra, linkRecord(e));
    Bytes body;
    putVint(body, 2);
    putVint(body, 0x0002 | (extra.empty() ? 0u : 0x0001u) | (piece.before ? 0x0008u : 0u) | (piece.after ? 0x0010u : 0u));
    if (!extra.empty())
        putVint(body, extra.size());
    putVint(body, piece.size);
    putVint(body, (e.directory ? 0x0001u : 0x0004u));
    // The unpacked size is that of the whole entry, while piece.size above is what this volume
    // holds.
    putVint(body, e.data.size());
    putVint(body, e.directory ? 040755u : e.link ? 0120777u : 0100644u);
    if (!e.directory)
        put32(body, piece.crc);
    putVint(body, 0);   // stored
    putVint(body, 1);   // Unix
    putVint(body, e.name.size());
    append(body, e.name);
    append(body, extra);
    return body;
}

} // namespace testsupport::rarwriter
