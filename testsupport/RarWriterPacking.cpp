// Byte helpers of the test RAR writer and the encryption of an entry's data.
#include "testsupport/RarWriterParts.h"

#include <cstring>
#include <random>

namespace testsupport::rarwriter {

void append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }
void append(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }

Bytes randomBytes(std::size_t n)
{
    // The generator keeps its state between calls, so the bytes returned depend on how many were
    // drawn before in the process.
    static std::mt19937 generator(12345);
    Bytes out(n);
    for (auto& b : out)
        b = static_cast<std::uint8_t>(generator());
    return out;
}

std::uint32_t crcOf(const Bytes& b, std::size_t from, std::size_t to)
{
    // The default npos is cut to the end of b. from must not lie beyond the resulting end, or the
    // unsigned length would wrap.
    to = std::min(to, b.size());
    return unrar::crc32Update(0, b.data() + from, to - from);
}

Bytes pad16(Bytes b)
{
    // Rounds up to whole 16-byte blocks with zeros: 17 bytes become 32, while 16 and 0 stay as
    // they are.
    b.resize((b.size() + 15) / 16 * 16, 0);
    return b;
}

Bytes checkRecord(const std::array<std::uint8_t, 8>& check)
{
    const std::array<std::uint8_t, 12> record = unrar::rar5CheckRecord(check);
    return Bytes(record.begin(), record.end());
}

Packed pack(const RarEntry& e, const RarOptions& o)
{
    Packed p;
    p.data = e.data;
    if (o.password.empty() || e.directory)
        return p;
    // CBC encrypts whole blocks, so the padding has to come first. p.data can then be longer than
    // e.data, whose size remains the unpacked size.
    p.data = pad16(p.data);
    if (o.format == 4) {
        const Bytes salt = randomBytes(8);
        std::memcpy(p.salt3.data(), salt.data(), 8);
        const unrar::Rar3Key key = unrar::rar3Key(o.password, p.salt3);
        unrar::aesCbcEncrypt(key.key.data(), 16, key.iv.data(), p.data.data(), p.data.size());
    } else {
        const Bytes salt = randomBytes(16), iv = randomBytes(16);
        std::memcpy(p.salt5.data(), salt.data(), 16);
        std::memcpy(p.iv5.data(), iv.data(), 16);
        const auto keys = unrar::rar5Keys(o.password, p.salt5, o.kdfCount);
        p.hashKey = keys->hashKey;
        p.check = keys->check;
        unrar::aesCbcEncrypt(keys->key.data(), 32, p.iv5.data(), p.data.data(), p.data.size());
    }
    return p;
}

} // namespace testsupport::rarwriter
