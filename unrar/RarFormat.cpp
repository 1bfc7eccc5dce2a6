#include "unrar/RarFormat.h"
#include "unrar/RarText.h"
#include "unrar/RarVint.h"
#include "unrar/unrar.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace unrar {
namespace {

constexpr std::uint8_t kSignature4[7] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
constexpr std::uint8_t kSignature5[8] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x01, 0x00};
constexpr std::size_t kMaxHeader = 2 * 1024 * 1024;

std::uint32_t get16(const std::uint8_t* p) { return static_cast<std::uint32_t>(p[0] | (p[1] << 8)); }
std::uint64_t round16(std::uint64_t n) { return (n + 15) / 16 * 16; }


} // namespace

VolumeReader::~VolumeReader()
{
    if (fd_ >= 0)
        ::close(fd_);
}

long long VolumeReader::readAt(std::uint64_t offset, void* buffer, std::size_t bytes) const
{
    std::size_t done = 0;
    auto* out = static_cast<std::uint8_t*>(buffer);
    while (done < bytes) {
        const ssize_t n = ::pread(fd_, out + done, bytes - done, static_cast<off_t>(offset + done));
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<long long>(done);
}

int VolumeReader::open(const std::string& path)
{
    path_ = path;
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0)
        return ERAR_EOPEN;
    struct stat info {};
    if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode))
        return ERAR_EOPEN;
    size_ = static_cast<std::uint64_t>(info.st_size);
    std::uint8_t head[8] = {};
    if (readAt(0, head, 8) < 7)
        return ERAR_BAD_ARCHIVE;
    if (std::memcmp(head, kSignature5, 8) == 0) {
        format_ = Format::Rar5;
        position_ = 8;
        return ERAR_SUCCESS;
    }
    if (std::memcmp(head, kSignature4, 7) != 0)
        return ERAR_BAD_ARCHIVE;
    format_ = Format::Rar4;
    return readMain4(7);
}

int VolumeReader::ensurePassword(const PasswordSource& password)
{
    if (headerPassword_)
        return ERAR_SUCCESS;
    std::optional<std::string> given = password ? password() : std::nullopt;
    if (!given)
        return ERAR_MISSING_PASSWORD;
    headerPassword_ = *given;
    return ERAR_SUCCESS;
}

// The bytes of the header at position_ (decrypted when the headers are), and the position
// right after them.
int VolumeReader::readHeaderBytes(std::vector<std::uint8_t>& header, std::uint64_t& headerEnd,
                                  const PasswordSource& password)
{
    const bool rar5 = format_ == Format::Rar5;
    if (!headersEncrypted_) {
        std::uint8_t first[16] = {};
        const long long got = readAt(position_, first, rar5 ? 16 : 7);
        if (got == 0)
            return ERAR_END_ARCHIVE;
        std::uint64_t size = 0;
        if (rar5) {
            VintReader r{first + 4, static_cast<std::size_t>(got > 4 ? got - 4 : 0)};
            const std::uint64_t body = r.vint();
            if (got < 5 || r.failed)
                return ERAR_BAD_DATA;
            size = 4 + r.pos + body;
        } else {
            if (got < 7)
                return ERAR_BAD_DATA;
            size = get16(first + 5);
            if (size < 7)
                return ERAR_BAD_DATA;
        }
        if (size > kMaxHeader)
            return ERAR_BAD_DATA;
        header.resize(size);
        if (readAt(position_, header.data(), size) != static_cast<long long>(size))
            return ERAR_BAD_DATA;
        headerEnd = position_ + size;
        return ERAR_SUCCESS;
    }

    // Encrypted: RAR 3.x puts an 8-byte salt before each header, RAR 5.0 a 16-byte IV.
    const std::size_t lead = rar5 ? 16 : 8;
    std::uint8_t prefix[16] = {};
    const long long got = readAt(position_, prefix, lead);
    if (got == 0)
        return ERAR_END_ARCHIVE;
    if (got != static_cast<long long>(lead))
        return ERAR_BAD_DATA;
    if (const int r = ensurePassword(password); r != ERAR_SUCCESS)
        return r;
    std::unique_ptr<CbcDecryptor> cipher;
    if (rar5) {
        if (!keys5_)
            return ERAR_BAD_DATA;
        cipher = std::make_unique<CbcDecryptor>(keys5_->key.data(), 32, prefix);
    } else {
        std::array<std::uint8_t, 8> salt{};
        std::memcpy(salt.data(), prefix, 8);
        auto found = keys3_.find(salt);
        if (found == keys3_.end())
            found = keys3_.emplace(salt, rar3Key(*headerPassword_, salt)).first;
        cipher = std::make_unique<CbcDecryptor>(found->second.key.data(), 16, found->second.iv.data());
    }
    std::vector<std::uint8_t> block(16);
    if (readAt(position_ + lead, block.data(), 16) != 16 || !cipher->decrypt(block.data(), 16))
        return ERAR_BAD_DATA;
    std::uint64_t size = 0;
    if (rar5) {
        VintReader r{block.data() + 4, 12};
        const std::uint64_t body = r.vint();
        if (r.failed)
            return ERAR_BAD_PASSWORD;
        size = 4 + r.pos + body;
    } else {
        size = get16(block.data() + 5);
        if (size < 7)
            return ERAR_BAD_PASSWORD;
    }
    const std::uint64_t padded = round16(size);
    // Without a check value, a wrong password shows as a header that cannot be what it says.
    if (size > kMaxHeader || position_ + lead + padded > size_)
        return ERAR_BAD_PASSWORD;
    header.resize(padded);
    std::memcpy(header.data(), block.data(), 16);
    if (padded > 16) {
        if (readAt(position_ + lead + 16, header.data() + 16, padded - 16) != static_cast<long long>(padded - 16)
            || !cipher->decrypt(header.data() + 16, padded - 16))
            return ERAR_BAD_DATA;
    }
    header.resize(size);
    headerEnd = position_ + lead + padded;
    return ERAR_SUCCESS;
}

int VolumeReader::next(Block& block, const PasswordSource& password)
{
    block = Block{};
    return format_ == Format::Rar5 ? next5(block, password) : next4(block, password);
}

} // namespace unrar
