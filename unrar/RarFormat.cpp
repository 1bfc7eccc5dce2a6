/*
 * Walks the headers of one volume while the data between them stays unread. open() must come
 * first: it tells the two formats apart by their first bytes and leaves position_ at the next
 * header to read. Each call of next() then takes the header at position_, plain or decrypted, as a
 * byte vector cut to the header's own size, and passes it with its end offset to the parser of
 * that format, until one yields a block or an error. Reads go through readAt at explicit offsets,
 * so callers can fetch entry data between calls without disturbing the walk. The password and the
 * keys made from it stay in the reader for later headers.
 */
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
// Rounds up to whole cipher blocks: 45 gives 48, and 48 stays 48.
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
    // pread may return less than asked, so the loop goes on until the buffer is full or the file
    // ends; a short count therefore means the end of the volume.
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
    // Seven bytes are enough because the older signature is one byte shorter; the two differ from
    // the seventh byte on.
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
    // This main header is stored unencrypted even when the headers after it are encrypted, so it
    // can be read here without a password source.
    return readMain4(7);
}

int VolumeReader::ensurePassword(const PasswordSource& password)
{
    // A password set beforehand or obtained for an earlier header is reused, so the source is not
    // asked again for each header.
    if (headerPassword_)
        return ERAR_SUCCESS;
    std::optional<std::string> given = password ? password() : std::nullopt;
    if (!given)
        return ERAR_MISSING_PASSWORD;
    headerPassword_ = *given;
    return ERAR_SUCCESS;
}

namespace {

// The size of the header whose first bytes these are (7 of a RAR 1.5-4.x header, up to 16 of a
// RAR 5.0 one); nullopt when they cannot begin a header.
std::optional<std::uint64_t> headerSize(Format format, const std::uint8_t* first, std::size_t got)
{
    if (format == Format::Rar5) {
        VintReader r{first + 4, got > 4 ? got - 4 : 0};
        const std::uint64_t body = r.vint();
        if (r.failed)
            return std::nullopt;
        // The size field counts only what follows it, so the 4 CRC bytes and the field itself are
        // added: a one-byte field holding 20 gives 25.
        return 4 + r.pos + body;
    }
    if (got < 7)
        return std::nullopt;
    const std::uint64_t size = get16(first + 5);
    // readBlock4 relies on this minimum: it reads the first 7 bytes unchecked and subtracts 2 from
    // the size.
    if (size < 7)
        return std::nullopt;
    return size;
}

} // namespace

// The bytes of the header at position_ (decrypted when the headers are), and the position
// right after them.
int VolumeReader::readHeaderBytes(std::vector<std::uint8_t>& header, std::uint64_t& headerEnd,
                                  const PasswordSource& password)
{
    return headersEncrypted_ ? readEncryptedHeader(header, headerEnd, password) : readPlainHeader(header, headerEnd);
}

int VolumeReader::readPlainHeader(std::vector<std::uint8_t>& header, std::uint64_t& headerEnd)
{
    std::uint8_t first[16] = {};
    const long long got = readAt(position_, first, format_ == Format::Rar5 ? 16 : 7);
    if (got == 0)
        return ERAR_END_ARCHIVE;
    const std::optional<std::uint64_t> size = headerSize(format_, first, got > 0 ? static_cast<std::size_t>(got) : 0);
    if (!size || *size > kMaxHeader)
        return ERAR_BAD_DATA;
    header.resize(*size);
    if (readAt(position_, header.data(), *size) != static_cast<long long>(*size))
        return ERAR_BAD_DATA;
    headerEnd = position_ + *size;
    return ERAR_SUCCESS;
}

// The cipher of the encrypted header whose salt (RAR 3.x) or IV (RAR 5.0) prefix is; nullptr
// when RAR 5.0 headers come without the archive encryption header before them.
std::unique_ptr<CbcDecryptor> VolumeReader::headerCipher(const std::uint8_t* prefix)
{
    if (format_ == Format::Rar5)
        return keys5_ ? std::make_unique<CbcDecryptor>(keys5_->key.data(), 32, prefix) : nullptr;
    std::array<std::uint8_t, 8> salt{};
    std::memcpy(salt.data(), prefix, 8);
    auto found = keys3_.find(salt);
    // Deriving a key is slow by design, so each salt's result is kept. The password must already
    // be set, which is why ensurePassword runs before this method.
    if (found == keys3_.end())
        found = keys3_.emplace(salt, rar3Key(*headerPassword_, salt)).first;
    return std::make_unique<CbcDecryptor>(found->second.key.data(), 16, found->second.iv.data());
}

// Encrypted: RAR 3.x puts an 8-byte salt before each header, RAR 5.0 a 16-byte IV.
int VolumeReader::readEncryptedHeader(std::vector<std::uint8_t>& header, std::uint64_t& headerEnd,
                                      const PasswordSource& password)
{
    const std::size_t lead = format_ == Format::Rar5 ? 16 : 8;
    std::uint8_t prefix[16] = {};
    const long long got = readAt(position_, prefix, lead);
    if (got == 0)
        return ERAR_END_ARCHIVE;
    if (got != static_cast<long long>(lead))
        return ERAR_BAD_DATA;
    if (const int r = ensurePassword(password); r != ERAR_SUCCESS)
        return r;
    const std::unique_ptr<CbcDecryptor> cipher = headerCipher(prefix);
    if (!cipher)
        return ERAR_BAD_DATA;
    // The size lies inside the encrypted bytes, so one block is decrypted first to learn it. The
    // rest must go through the same cipher object, since CBC needs the previous ciphertext block
    // to continue.
    std::vector<std::uint8_t> block(16);
    if (readAt(position_ + lead, block.data(), 16) != 16 || !cipher->decrypt(block.data(), 16))
        return ERAR_BAD_DATA;
    // Without a check value, a wrong password shows as a header that cannot be what it says.
    const std::optional<std::uint64_t> size = headerSize(format_, block.data(), 16);
    if (!size)
        return ERAR_BAD_PASSWORD;
    const std::uint64_t padded = round16(*size);
    if (*size > kMaxHeader || position_ + lead + padded > size_)
        return ERAR_BAD_PASSWORD;
    header.resize(padded);
    std::memcpy(header.data(), block.data(), 16);
    if (padded > 16) {
        if (readAt(position_ + lead + 16, header.data() + 16, padded - 16) != static_cast<long long>(padded - 16)
            || !cipher->decrypt(header.data() + 16, padded - 16))
            return ERAR_BAD_DATA;
    }
    header.resize(*size);
    // The end counts salt or IV and padding, though the header was trimmed: a 45-byte header after
    // an 8-byte salt ends 8 + 48 = 56 bytes past position_.
    headerEnd = position_ + lead + padded;
    return ERAR_SUCCESS;
}

int VolumeReader::next(Block& block, const PasswordSource& password)
{
    block = Block{};
    while (true) {
        std::vector<std::uint8_t> h;
        std::uint64_t headerEnd = 0;
        if (const int r = readHeaderBytes(h, headerEnd, password); r != ERAR_SUCCESS)
            return r;
        const std::optional<int> result =
            format_ == Format::Rar5 ? readBlock5(h, headerEnd, block, password) : readBlock4(h, headerEnd, block);
        // No result means a skipped block. readBlock4 has moved position_ past it by then;
        // otherwise the loop would read the same header forever.
        if (result)
            return *result;
    }
}

} // namespace unrar
