// The header bodies of RAR 1.5-4.x archives as the test RAR writer writes them.
#include "testsupport/RarWriterParts.h"

#include "unrar/RarText.h"

namespace testsupport::rarwriter {

using unrar::put16;
using unrar::put32;

// The first of several volumes in the new naming gets flags 0x0111 and later ones 0x0011;
// encrypted headers add 0x0080.
Bytes mainBody4(const RarOptions& o, unsigned volumeIndex)
{
    std::uint32_t flags = 0;
    if (o.volumeData > 0)
        flags |= 0x0001 | (o.newNaming ? 0x0010u : 0u) | (volumeIndex == 0 ? 0x0100u : 0u);
    if (!o.password.empty() && o.encryptHeaders)
        flags |= 0x0080;
    Bytes body{0x73};
    put16(body, flags);
    // The size includes the 2 CRC bytes that header4 puts in front: 2 + 1 type + 2 flags + 2 size
    // + 6 reserved bytes = 13.
    put16(body, 13);
    body.resize(body.size() + 6, 0);
    return body;
}

Bytes endBody4(const RarOptions& o, unsigned volumeIndex, bool more)
{
    Bytes body{0x7B};
    put16(body, (more ? 0x0001u : 0u) | (o.volumeNumbers ? 0x0008u : 0u) | 0x4000u);
    // The volume number takes 2 bytes more than the bare 7, and its flag and the size must agree
    // with whether it is written.
    put16(body, o.volumeNumbers ? 9 : 7);
    if (o.volumeNumbers)
        put16(body, volumeIndex);
    return body;
}

Bytes fileBody4(const RarEntry& e, const Packed& p, const Piece& piece, bool encrypted)
{
    // A middle piece has both split flags, 0x0003; an entry held in one volume has neither.
    std::uint32_t flags = 0x8000 | (piece.before ? 0x0001u : 0u) | (piece.after ? 0x0002u : 0u);
    if (encrypted)
        flags |= 0x0004 | 0x0400;
    if (e.directory)
        flags |= 0x00E0;
    bool ascii = true;
    for (const char c : e.name)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (!ascii)
        flags |= 0x0200;
    Bytes body{0x74};
    put16(body, flags);
    // The size depends on the name and the salt, so its place is kept and filled in at the end.
    const std::size_t sizeAt = body.size();
    put16(body, 0);
    // The packed size is that of this piece alone, as a reader skips that far to the next block,
    // while the unpacked size is the entry's whole length in every piece.
    put32(body, static_cast<std::uint32_t>(piece.size));
    put32(body, static_cast<std::uint32_t>(e.data.size()));
    body.push_back(3);  // Unix
    put32(body, piece.crc);
    put32(body, 0x5A8E3C21);  // a DOS date and time
    body.push_back(29);
    body.push_back(0x30);
    put16(body, static_cast<std::uint32_t>(e.name.size()));
    // Unix mode bits, written in octal: the file type (directory, symbolic link or regular file)
    // above the permissions.
    put32(body, e.directory ? 040755u : e.link ? 0120777u : 0100644u);
    append(body, e.name);
    if (encrypted)
        body.insert(body.end(), p.salt3.begin(), p.salt3.end());
    // The 2 added bytes are the CRC. A plain entry named "a.txt" has 30 fixed bytes and 5 of name,
    // so the size is 37, stored low byte first as 25 00 in hex; an 8-byte salt would make it 45.
    const std::uint32_t size = static_cast<std::uint32_t>(body.size() + 2);
    body[sizeAt] = static_cast<std::uint8_t>(size);
    body[sizeAt + 1] = static_cast<std::uint8_t>(size >> 8);
    return body;
}

} // namespace testsupport::rarwriter
