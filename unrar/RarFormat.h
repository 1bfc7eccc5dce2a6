#pragma once
// Reading the blocks of one RAR volume (RAR 1.5-4.x and RAR 5.0): the signature, the main
// header, file headers with where their data lies, and the end block; headers encrypted with a
// password are decrypted here. The data of the entries is read elsewhere (RarArchive).
#include "unrar/RarCrypto.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace unrar {

struct VintReader;

enum class Format { Rar4, Rar5 };

// No header of a sound archive comes near this; a larger size is damage.
inline constexpr std::size_t kMaxHeader = 2 * 1024 * 1024;

// One file header of a volume: a whole entry, or one piece of an entry split across volumes.
struct FileHeader {
    std::string name;              // UTF-8 as stored, "\" of Windows archives turned into "/"
    std::uint64_t packSize = 0;    // bytes of data in this volume (encrypted: padded to 16)
    std::uint64_t unpSize = 0;     // unpacked size of the whole entry
    std::uint64_t dataOffset = 0;  // where this piece's data starts in the volume
    std::uint32_t crc = 0;         // data CRC32: of the whole entry, or of this piece when splitAfter
    bool hasCrc = true;
    unsigned unpVer = 0;           // 10 x major + minor (RAR 5.0 entries give 50)
    unsigned method = 0x30;        // RAR4 numbering: 0x30 stored ... 0x35 best
    unsigned hostOs = 0;
    std::uint32_t attr = 0;
    std::uint32_t dosTime = 0;
    unsigned dictionaryBits = 0;
    std::uint64_t compressionInfo = 0;  // RAR 5.0: the compression field as stored
    bool splitBefore = false;
    bool splitAfter = false;
    bool directory = false;
    bool link = false;
    bool solid = false;
    bool encrypted = false;
    // Encryption: RAR 3.x
    std::array<std::uint8_t, 8> salt3{};
    // Encryption: RAR 5.0
    std::array<std::uint8_t, 16> salt5{};
    std::array<std::uint8_t, 16> iv5{};
    unsigned lg2Count = 0;
    bool hasCheck = false;
    std::array<std::uint8_t, 12> check5{};
    bool useMac = false;

    bool stored() const { return method == 0x30; }
};

struct MainHeader {
    bool volume = false;
    bool solid = false;
    bool firstVolume = false;    // known for RAR 3.x and RAR 5.0
    bool hasVolumeNumber = false;
    unsigned volumeNumber = 0;   // 0 for the first volume
    bool newNumbering = false;   // names of the .partN.rar kind
    bool locked = false;
};

// A block as the reader hands it out.
struct Block {
    enum class Kind { File, End } kind = Kind::End;
    FileHeader file;
    bool moreVolumes = false;    // end block: the archive goes on in the next volume
    bool hasVolumeNumber = false;
    unsigned volumeNumber = 0;   // end block of RAR 3.x volumes
};

// Asks for the password when an encrypted header needs one; nullopt gives up.
using PasswordSource = std::function<std::optional<std::string>()>;

class VolumeReader {
public:
    VolumeReader() = default;
    ~VolumeReader();
    VolumeReader(const VolumeReader&) = delete;
    VolumeReader& operator=(const VolumeReader&) = delete;

    // Opens the volume and reads its signature (and, where it is not encrypted, its main header).
    // ERAR_EOPEN, ERAR_BAD_ARCHIVE (not a RAR archive) or ERAR_SUCCESS.
    int open(const std::string& path);
    // The next file or end block. ERAR_END_ARCHIVE when the volume ends without an end block;
    // ERAR_BAD_DATA for a broken or cut header, ERAR_MISSING_PASSWORD / ERAR_BAD_PASSWORD for
    // encrypted headers without a working password.
    int next(Block& block, const PasswordSource& password);

    // Reads bytes of the volume; the number read (short at its end), or -1.
    long long readAt(std::uint64_t offset, void* buffer, std::size_t bytes) const;

    Format format() const { return format_; }
    const MainHeader& main() const { return main_; }
    bool headersEncrypted() const { return headersEncrypted_; }
    std::uint64_t size() const { return size_; }
    const std::string& path() const { return path_; }
    int fd() const { return fd_; }
    // The password that decrypted the headers, once it did.
    const std::optional<std::string>& headerPassword() const { return headerPassword_; }
    void setHeaderPassword(const std::string& password) { headerPassword_ = password; }

private:
    int readHeaderBytes(std::vector<std::uint8_t>& header, std::uint64_t& headerEnd, const PasswordSource& password);
    int readPlainHeader(std::vector<std::uint8_t>& header, std::uint64_t& headerEnd);
    int readEncryptedHeader(std::vector<std::uint8_t>& header, std::uint64_t& headerEnd,
                            const PasswordSource& password);
    std::unique_ptr<CbcDecryptor> headerCipher(const std::uint8_t* prefix);
    int ensurePassword(const PasswordSource& password);
    int readMain4(std::uint64_t offset);
    std::optional<int> readBlock4(const std::vector<std::uint8_t>& h, std::uint64_t headerEnd, Block& block);
    std::optional<int> readBlock5(const std::vector<std::uint8_t>& h, std::uint64_t headerEnd, Block& block,
                                  const PasswordSource& password);
    int readEncryption5(VintReader& v, const PasswordSource& password);
    void readMain5(VintReader& v);

    int fd_ = -1;
    std::string path_;
    std::uint64_t size_ = 0;
    std::uint64_t position_ = 0;
    Format format_ = Format::Rar4;
    MainHeader main_;
    bool mainRead_ = false;
    bool headersEncrypted_ = false;
    // RAR 5.0 header encryption
    std::array<std::uint8_t, 16> salt5_{};
    unsigned lg2Count_ = 0;
    bool hasCheck_ = false;
    std::array<std::uint8_t, 12> check5_{};
    std::unique_ptr<Rar5Keys> keys5_;
    std::map<std::array<std::uint8_t, 8>, Rar3Key> keys3_;
    std::optional<std::string> headerPassword_;
};

// Decodes the RAR 3.x Unicode name encoding (the bytes after the zero of a name with the
// Unicode flag) against the plain name before it; UTF-8.
std::string decodeRar4Unicode(const std::string& plain, const std::uint8_t* encoded, std::size_t bytes);

} // namespace unrar
