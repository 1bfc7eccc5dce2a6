// Compressed data through libarchive over the volumes in our order, Debian's unar as a second
// decompressor when libarchive fails an entry whose pieces are sound; the result checked by
// size and CRC32 like every other.
#include "unrar/RarArchive.h"
#include "unrar/RarEntryOutput.h"
#include "unrar/RarVolumes.h"

#include "platform/Process.h"

#include <archive.h>
#include <archive_entry.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <locale.h>
#include <vector>

namespace unrar {
namespace {

constexpr std::size_t kChunk = 1 << 20;

// libarchive converts names through the locale; a UTF-8 one for this thread while it works.
class Utf8Locale {
public:
    Utf8Locale()
    {
        locale_ = newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        if (locale_ != static_cast<locale_t>(nullptr))
            previous_ = uselocale(locale_);
    }
    ~Utf8Locale()
    {
        if (locale_ != static_cast<locale_t>(nullptr)) {
            uselocale(previous_);
            freelocale(locale_);
        }
    }
    Utf8Locale(const Utf8Locale&) = delete;
    Utf8Locale& operator=(const Utf8Locale&) = delete;

private:
    locale_t locale_ = static_cast<locale_t>(nullptr);
    locale_t previous_ = static_cast<locale_t>(nullptr);
};

} // namespace

int Archive::openReader()
{
    Utf8Locale utf8;
    reader_ = archive_read_new();
    if (reader_ == nullptr)
        return ERAR_NO_MEMORY;
    archive_read_support_format_rar(reader_);
    archive_read_support_format_rar5(reader_);
    std::vector<std::string> names;
    for (unsigned i = 0; i < 100000; ++i) {
        const std::string name = laterVolumeName(firstPath_, i);
        struct stat info {};
        if (name.empty() || ::stat(name.c_str(), &info) != 0)
            break;
        names.push_back(name);
        if (!main_.volume)
            break;
    }
    std::vector<const char*> list;
    for (const std::string& name : names)
        list.push_back(name.c_str());
    list.push_back(nullptr);
    if (archive_read_open_filenames(reader_, list.data(), kChunk) != ARCHIVE_OK) {
        readerFailed_ = true;
        return ERAR_BAD_DATA;
    }
    return ERAR_SUCCESS;
}

// The pieces of a split entry are read once for their own CRCs before the data is trusted; a
// whole entry only has to lie inside its volume.
int Archive::checkPieces()
{
    std::uint32_t ignored = 0;
    std::uint64_t none = 0;
    while (true) {
        int walked = ERAR_SUCCESS;
        if (piece_.splitAfter || piece_.splitBefore)
            walked = readPiece(nullptr, -1, false, ignored, none);
        else if (piece_.dataOffset + piece_.packSize > volume_->size())
            walked = ERAR_BAD_DATA;
        if (walked != ERAR_SUCCESS || !piece_.splitAfter)
            return walked;
        walked = nextPiece();
        if (walked != ERAR_SUCCESS)
            return walked;
    }
}

// Moves libarchive on to the entry handed out last; false when it fails on the way.
bool Archive::readerAtEntry()
{
    struct archive_entry* header = nullptr;
    while (readerOrdinal_ < entryOrdinal_) {
        const int r = archive_read_next_header(reader_, &header);
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
            readerFailed_ = true;
            return false;
        }
        ++readerOrdinal_;
    }
    return true;
}

// libarchive's decompression of the entry into outFd. sound tells whether it gave exactly the
// entry's size and CRC32; the result is an error of writing, else ERAR_SUCCESS.
int Archive::libarchiveData(int outFd, bool& sound)
{
    sound = false;
    if (reader_ == nullptr && !readerFailed_)
        openReader();
    if (readerFailed_)
        return ERAR_SUCCESS;
    Utf8Locale utf8;
    if (!readerAtEntry())
        return ERAR_SUCCESS;
    std::uint32_t crc = 0;
    std::uint64_t done = 0;
    std::vector<std::uint8_t> buffer(kChunk);
    bool failed = false;
    while (true) {
        const la_ssize_t n = archive_read_data(reader_, buffer.data(), buffer.size());
        if (n < 0) {
            failed = true;
            break;
        }
        if (n == 0)
            break;
        const std::size_t wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(n), entry_.unpSize - done));
        if (const int e = emit(outFd, buffer.data(), wanted, crc, done); e != ERAR_SUCCESS)
            return e;
    }
    // libarchive may report the damage of an entry only at the header after it.
    struct archive_entry* header = nullptr;
    const int peek = archive_read_next_header(reader_, &header);
    if (peek == ARCHIVE_OK || peek == ARCHIVE_WARN)
        ++readerOrdinal_;
    else if (peek != ARCHIVE_EOF) {
        failed = true;
        readerFailed_ = true;
    }
    sound = !failed && done == entry_.unpSize && entryCrcSound(crc);
    return ERAR_SUCCESS;
}

// Compressed data: our own walk over the pieces first (order, cut, missing volumes), then
// libarchive's decompression over the same volumes, its result checked by size and CRC32, and
// unar where libarchive fails.
int Archive::compressedData(int, int outFd)
{
    const int walked = checkPieces();
    bool sound = false;
    if (const int e = libarchiveData(outFd, sound); e != ERAR_SUCCESS)
        return e;
    if (walked != ERAR_SUCCESS)
        return walked;
    if (sound)
        return ERAR_SUCCESS;
    if (outFd >= 0 && (::ftruncate(outFd, 0) != 0 || ::lseek(outFd, 0, SEEK_SET) != 0))
        return ERAR_EWRITE;
    return fallbackData(outFd);
}

// Debian's unar as the second decompressor for an entry libarchive failed: into a private
// folder, then checked like every other result and copied into place.
int Archive::fallbackData(int outFd)
{
    const std::string relative = safeRelativePath(entry_.name);
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/unrar-XXXXXX";
    // A name that unar would read as one of its options is not handed to it.
    if (relative.empty() || entry_.name[0] == '-' || ::mkdtemp(folder.data()) == nullptr)
        return ERAR_BAD_DATA;
    platform::Process unar;
    int result = ERAR_BAD_DATA;
    if (unar.start({"unar", "-q", "-f", "-D", "-o", folder, firstPath_, entry_.name}).ok()) {
        std::string chunk;
        while (unar.read(chunk, 4096, -1) == platform::Process::ReadStatus::Data) {
        }
        unar.waitForEnd(-1);
        const std::string produced = folder + "/" + relative;
        const int in = ::open(produced.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (unar.exitStatus() == 0 && in >= 0) {
            std::vector<std::uint8_t> buffer(kChunk);
            std::uint32_t crc = 0;
            std::uint64_t done = 0;
            result = ERAR_SUCCESS;
            ssize_t n = 0;
            while (result == ERAR_SUCCESS && (n = ::read(in, buffer.data(), buffer.size())) > 0)
                result = emit(outFd, buffer.data(), static_cast<std::size_t>(n), crc, done);
            if (result == ERAR_SUCCESS && (n < 0 || done != entry_.unpSize || !entryCrcSound(crc)))
                result = ERAR_BAD_DATA;
        }
        if (in >= 0)
            ::close(in);
        ::unlink(produced.c_str());
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return result;
}

} // namespace unrar
