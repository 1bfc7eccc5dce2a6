#pragma once
// The key derivations and the cipher of encrypted RAR archives, on OpenSSL's libcrypto:
// RAR 3.x (AES-128, SHA-1 based derivation) and RAR 5.0 (AES-256, PBKDF2-HMAC-SHA256).
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace unrar {

struct Rar3Key {
    std::array<std::uint8_t, 16> key{};
    std::array<std::uint8_t, 16> iv{};
};

// Key and initialisation vector of RAR 3.x for a UTF-8 password and an 8-byte salt.
Rar3Key rar3Key(const std::string& password, const std::array<std::uint8_t, 8>& salt);

struct Rar5Keys {
    std::array<std::uint8_t, 32> key{};      // the AES-256 key
    std::array<std::uint8_t, 32> hashKey{};  // turns checksums into MACs
    std::array<std::uint8_t, 8> check{};     // the password check value
};

// The RAR 5.0 keys for a UTF-8 password, a 16-byte salt and log2 of the iteration count.
// lg2Count above 24 is refused (nullptr) so that a damaged header cannot stall the reader.
std::unique_ptr<Rar5Keys> rar5Keys(const std::string& password, const std::array<std::uint8_t, 16>& salt,
                                   unsigned lg2Count);

// True when the 12 bytes of a RAR 5.0 check record are consistent: the check value followed by
// the first four bytes of its SHA-256.
bool rar5CheckRecordSound(const std::uint8_t* record12);

// The 12-byte check record of a check value (for writing archives).
std::array<std::uint8_t, 12> rar5CheckRecord(const std::array<std::uint8_t, 8>& check);

// A CRC32 of a RAR 5.0 entry as stored when the archive turns checksums into MACs.
std::uint32_t rar5CrcMac(const std::array<std::uint8_t, 32>& hashKey, std::uint32_t crc);

// AES-CBC decryption without padding, for whole 16-byte blocks. Key of 16 or 32 bytes.
class CbcDecryptor {
public:
    CbcDecryptor(const std::uint8_t* key, std::size_t keyBytes, const std::uint8_t* iv);
    ~CbcDecryptor();
    CbcDecryptor(const CbcDecryptor&) = delete;
    CbcDecryptor& operator=(const CbcDecryptor&) = delete;
    bool ok() const { return context_ != nullptr; }
    // Decrypts bytes (a multiple of 16) in place.
    bool decrypt(std::uint8_t* data, std::size_t bytes);

private:
    void* context_ = nullptr;
};

// The same, for encrypting: used by the tests' archive writer.
bool aesCbcEncrypt(const std::uint8_t* key, std::size_t keyBytes, const std::uint8_t* iv,
                   std::uint8_t* data, std::size_t bytes);

std::uint32_t crc32Update(std::uint32_t crc, const void* data, std::size_t bytes);

} // namespace unrar
