#pragma once
// The pieces the test RAR writer is made of: byte helpers, the encryption of an entry's data,
// and the bodies of the headers of both formats (without their CRC and size framing, which the
// writer adds, encrypting them where the headers are).
#include "testsupport/RarWriter.h"

#include "unrar/RarCrypto.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport::rarwriter {

using Bytes = std::vector<std::uint8_t>;

void append(Bytes& b, const Bytes& more);
void append(Bytes& b, const std::string& s);
// Bytes of a fixed-seed generator: every run writes the same archives.
Bytes randomBytes(std::size_t n);
std::uint32_t crcOf(const Bytes& b, std::size_t from = 0, std::size_t to = std::string::npos);
Bytes pad16(Bytes b);
// The 12 bytes of a RAR 5.0 password check record.
Bytes checkRecord(const std::array<std::uint8_t, 8>& check);

// One entry's bytes as they go into the archive, with its encryption parameters.
struct Packed {
    Bytes data;
    std::array<std::uint8_t, 8> salt3{};
    std::array<std::uint8_t, 16> salt5{}, iv5{};
    std::array<std::uint8_t, 32> hashKey{};
    std::array<std::uint8_t, 8> check{};
};

// The entry's data, encrypted as the options say (directories never are).
Packed pack(const RarEntry& e, const RarOptions& o);

// The part of an entry that one volume holds.
struct Piece {
    std::size_t size = 0;
    std::uint32_t crc = 0;  // of the whole entry, or of this piece when more follow
    bool before = false;    // pieces came before it
    bool after = false;     // pieces follow it
};

// RAR 1.5-4.x bodies, from HEAD_TYPE on (the CRC16 goes before them).
Bytes mainBody4(const RarOptions& o, unsigned volumeIndex);
Bytes endBody4(const RarOptions& o, unsigned volumeIndex, bool more);
Bytes fileBody4(const RarEntry& e, const Packed& p, const Piece& piece, bool encrypted);

// RAR 5.0 bodies, from the header type on (CRC32 and size go before them).
Bytes encryptionBody5(const RarOptions& o, const std::array<std::uint8_t, 16>& salt, const unrar::Rar5Keys& keys);
Bytes mainBody5(const RarOptions& o, unsigned volumeIndex);
Bytes endBody5(bool more);
Bytes fileBody5(const RarEntry& e, const Packed& p, Piece piece, bool encrypted, unsigned kdfCount);

} // namespace testsupport::rarwriter
