/*
 * Derives keys from passwords with OpenSSL digests and runs AES-CBC data through a cipher context
 * that keeps its chain between calls. The RAR 3.x derivation turns the password into UTF-16 first,
 * while the RAR 5.0 one gives its UTF-8 bytes straight to PBKDF2. The hash key made beside the RAR
 * 5.0 cipher key is the input of the checksum MAC. Only a decryptor holds state; a running CRC is
 * carried by the caller.
 */
#include "unrar/RarCrypto.h"
#include "unrar/RarText.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>
#include <zlib.h>

#include <cstring>

namespace unrar {
namespace {

// Code points from 0x10000 up become a surrogate pair, low byte first: U+1F600 leaves 0xF600, so
// 0xD83D and 0xDE00, written 3D D8 00 DE. The loop relies on nextCodePoint moving i forward.
std::vector<std::uint8_t> utf16le(const std::string& text)
{
    std::vector<std::uint8_t> out;
    std::size_t i = 0;
    while (i < text.size()) {
        std::uint32_t cp = nextCodePoint(text, i);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            const std::uint32_t hi = 0xD800 + (cp >> 10), lo = 0xDC00 + (cp & 0x3FF);
            out.insert(out.end(), {static_cast<std::uint8_t>(hi), static_cast<std::uint8_t>(hi >> 8),
                                   static_cast<std::uint8_t>(lo), static_cast<std::uint8_t>(lo >> 8)});
        } else {
            out.push_back(static_cast<std::uint8_t>(cp));
            out.push_back(static_cast<std::uint8_t>(cp >> 8));
        }
    }
    return out;
}

} // namespace

// One SHA-1 runs over 0x40000 rounds of password, salt and a three-byte round number, which is
// enough for the last round, 0x3FFFF. The final digest gives the key, and digests taken on the way
// give the IV.
Rar3Key rar3Key(const std::string& password, const std::array<std::uint8_t, 8>& salt)
{
    std::vector<std::uint8_t> raw = utf16le(password);
    raw.insert(raw.end(), salt.begin(), salt.end());
    constexpr std::uint32_t rounds = 0x40000;
    Rar3Key result;
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_MD_CTX* copy = EVP_MD_CTX_new();
    std::uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestInit_ex(context, EVP_sha1(), nullptr);
    for (std::uint32_t i = 0; i < rounds; ++i) {
        EVP_DigestUpdate(context, raw.data(), raw.size());
        const std::uint8_t counter[3] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8),
                                         static_cast<std::uint8_t>(i >> 16)};
        EVP_DigestUpdate(context, counter, 3);
        // Every 0x4000 rounds, from round 0 to round 245760, the last digest byte so far becomes
        // the next of the 16 IV bytes. Finalising ends a context, so it is done on a copy and the
        // main hash runs on.
        if (i % (rounds / 16) == 0) {
            EVP_MD_CTX_copy_ex(copy, context);
            EVP_DigestFinal_ex(copy, digest, &length);
            result.iv[i / (rounds / 16)] = digest[19];
        }
    }
    EVP_DigestFinal_ex(context, digest, &length);
    EVP_MD_CTX_free(copy);
    EVP_MD_CTX_free(context);
    // The key is the first four digest words, each written lowest byte first.
    for (std::size_t w = 0; w < 4; ++w)
        for (std::size_t b = 0; b < 4; ++b)
            result.key[w * 4 + b] = digest[w * 4 + 3 - b];
    return result;
}

std::unique_ptr<Rar5Keys> rar5Keys(const std::string& password, const std::array<std::uint8_t, 16>& salt,
                                   unsigned lg2Count)
{
    if (lg2Count > 24)
        return nullptr;
    auto keys = std::make_unique<Rar5Keys>();
    const int iterations = 1 << lg2Count;
    std::uint8_t value[32];
    // Each derivation starts again from the password, so the three together cost about three times
    // the iteration count. With lg2Count 15 they run 32768, 32784 and 32800 iterations.
    const auto derive = [&](int n, std::uint8_t* out) {
        return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                                 static_cast<int>(salt.size()), n, EVP_sha256(), 32, out) == 1;
    };
    if (!derive(iterations, keys->key.data()) || !derive(iterations + 16, keys->hashKey.data())
        || !derive(iterations + 32, value))
        return nullptr;
    // The 32 bytes are folded into 8 by XOR: check[0] takes bytes 0, 8, 16 and 24. This needs
    // check to start at zero, as its initialiser makes it.
    for (std::size_t i = 0; i < 32; ++i)
        keys->check[i % 8] ^= value[i];
    return keys;
}

// Reads exactly 12 bytes at record12. It shows only whether the record agrees with itself, not
// whether a password fits.
bool rar5CheckRecordSound(const std::uint8_t* record12)
{
    std::uint8_t digest[SHA256_DIGEST_LENGTH];
    SHA256(record12, 8, digest);
    return std::memcmp(digest, record12 + 8, 4) == 0;
}

std::array<std::uint8_t, 12> rar5CheckRecord(const std::array<std::uint8_t, 8>& check)
{
    std::array<std::uint8_t, 12> record{};
    std::memcpy(record.data(), check.data(), 8);
    std::uint8_t digest[SHA256_DIGEST_LENGTH];
    SHA256(check.data(), 8, digest);
    std::memcpy(record.data() + 8, digest, 4);
    return record;
}

// The CRC is hashed as four bytes, lowest first, whatever the machine's byte order. The 32 MAC
// bytes are then XORed into four lanes, so digest[5] lands in bits 8 to 15.
std::uint32_t rar5CrcMac(const std::array<std::uint8_t, 32>& hashKey, std::uint32_t crc)
{
    const std::uint8_t raw[4] = {static_cast<std::uint8_t>(crc), static_cast<std::uint8_t>(crc >> 8),
                                 static_cast<std::uint8_t>(crc >> 16), static_cast<std::uint8_t>(crc >> 24)};
    std::uint8_t digest[32];
    unsigned int length = 0;
    HMAC(EVP_sha256(), hashKey.data(), static_cast<int>(hashKey.size()), raw, 4, digest, &length);
    std::uint32_t folded = 0;
    for (std::size_t i = 0; i < 32; ++i)
        folded ^= static_cast<std::uint32_t>(digest[i]) << ((i & 3u) * 8u);
    return folded;
}

// A keyBytes other than 32 selects AES-128, which reads 16 key bytes. context_ is set only once
// the cipher is ready, so ok() and decrypt() can tell a failed setup by null.
CbcDecryptor::CbcDecryptor(const std::uint8_t* key, std::size_t keyBytes, const std::uint8_t* iv)
{
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    const EVP_CIPHER* cipher = keyBytes == 32 ? EVP_aes_256_cbc() : EVP_aes_128_cbc();
    if (context != nullptr && EVP_DecryptInit_ex(context, cipher, nullptr, key, iv) == 1) {
        // With padding on, OpenSSL would hold back the last block of a call, and decrypt() would
        // find fewer bytes written than it passed in.
        EVP_CIPHER_CTX_set_padding(context, 0);
        context_ = context;
    } else {
        EVP_CIPHER_CTX_free(context);
    }
}

CbcDecryptor::~CbcDecryptor()
{
    EVP_CIPHER_CTX_free(static_cast<EVP_CIPHER_CTX*>(context_));
}

// The context remembers the last cipher block, so consecutive calls must pass the data in order,
// each part once; together they give the same result as one long call.
bool CbcDecryptor::decrypt(std::uint8_t* data, std::size_t bytes)
{
    if (context_ == nullptr || bytes % 16 != 0)
        return false;
    int written = 0;
    return EVP_DecryptUpdate(static_cast<EVP_CIPHER_CTX*>(context_), data, &written, data,
                             static_cast<int>(bytes)) == 1
           && static_cast<std::size_t>(written) == bytes;
}

// Unlike the decryptor, each call makes its own context and starts again from iv, so a chain
// cannot be continued over two calls without passing a new iv.
bool aesCbcEncrypt(const std::uint8_t* key, std::size_t keyBytes, const std::uint8_t* iv, std::uint8_t* data,
                   std::size_t bytes)
{
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    const EVP_CIPHER* cipher = keyBytes == 32 ? EVP_aes_256_cbc() : EVP_aes_128_cbc();
    int written = 0;
    const bool ok = context != nullptr && bytes % 16 == 0
                    && EVP_EncryptInit_ex(context, cipher, nullptr, key, iv) == 1
                    && EVP_CIPHER_CTX_set_padding(context, 0) == 1
                    && EVP_EncryptUpdate(context, data, &written, data, static_cast<int>(bytes)) == 1;
    EVP_CIPHER_CTX_free(context);
    return ok && static_cast<std::size_t>(written) == bytes;
}

// Start with 0 and pass the last result back in to continue. zlib takes a 32-bit length, hence the
// steps of at most 1 GiB. With no bytes the loop is skipped and crc comes back unchanged.
std::uint32_t crc32Update(std::uint32_t crc, const void* data, std::size_t bytes)
{
    const auto* p = static_cast<const Bytef*>(data);
    uLong value = crc;
    while (bytes > 0) {
        const uInt n = bytes > (1u << 30) ? (1u << 30) : static_cast<uInt>(bytes);
        value = ::crc32(value, p, n);
        p += n;
        bytes -= n;
    }
    return static_cast<std::uint32_t>(value);
}

} // namespace unrar
