#pragma once
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace wbfs {

// A 128-bit AES key or initialisation vector.
using AesBlock = std::array<unsigned char, 16>;

// Decrypts length bytes (a multiple of 16) from in to out with AES-128-CBC, no padding;
// in and out may be the same buffer. False when the cipher library fails.
bool decryptAes128Cbc(const AesBlock& key, const unsigned char* iv, const unsigned char* in, unsigned char* out,
                      std::size_t length);
// The same, encrypting.
bool encryptAes128Cbc(const AesBlock& key, const unsigned char* iv, const unsigned char* in, unsigned char* out,
                      std::size_t length);

// The consoles' common keys, which the user supplies as 16-byte files: "common-key.bin" for
// key index 0 and "korean-key.bin" for index 1. The folders are searched in order and the
// first folder that holds the file decides; a file is read once, at the first request.
class CommonKeys {
public:
    CommonKeys() = default;
    explicit CommonKeys(std::vector<std::string> folders) : folders_(std::move(folders)) {}

    // The key for a ticket's common key index; nothing when no file holds it, and then
    // *problem (when given) says why in words that name the file.
    std::optional<AesBlock> key(unsigned index, std::string* problem);
    // The file the key of index came from (empty before key() found one).
    std::string pathOf(unsigned index) const { return index < 2 ? paths_[index] : std::string(); }

    // The file name of key index 0 or 1; nullptr for any other index.
    static const char* fileName(unsigned index);

private:
    std::vector<std::string> folders_;
    bool loaded_[2] = {false, false};
    std::optional<AesBlock> keys_[2];
    std::string problems_[2];
    std::string paths_[2];
};

} // namespace wbfs
