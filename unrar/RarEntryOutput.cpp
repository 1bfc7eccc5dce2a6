/*
 * Turns an entry's name into a path below the target folder and creates the file or folder there.
 * Names are split, cleaned and joined again before the disk is touched, then the folders are made
 * one level at a time and the file is opened last. A destName given by the caller skips all of
 * this.
 */
#include "unrar/RarEntryOutput.h"
#include "unrar/unrar.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace unrar {
namespace {

// The added slash flushes the last part, and empty parts are dropped, so a//b/ gives a and b.
std::vector<std::string> components(const std::string& path)
{
    std::vector<std::string> parts;
    std::string part;
    for (const char c : path + "/") {
        if (c == '/') {
            if (!part.empty())
                parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    return parts;
}

// Makes every folder of relative below base (a real folder each, not a link); false when one
// cannot be made or is something else.
bool makeFolders(const std::string& base, const std::vector<std::string>& parts, std::size_t count)
{
    std::string path = base;
    for (std::size_t i = 0; i < count; ++i) {
        path += "/" + parts[i];
        // An existing name is accepted here and judged by lstat, which, unlike stat, does not
        // follow a link to a folder elsewhere.
        if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            return false;
    }
    return true;
}

// Trailing slashes go, but a lone / stays the root.
std::string baseOf(const char* destPath)
{
    std::string base = destPath != nullptr && destPath[0] != '\0' ? destPath : ".";
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base;
}

} // namespace

// An empty result means refusal. Any .. part refuses the whole name, even in a/../b, while ./a//b
// becomes a/b.
std::string safeRelativePath(const std::string& entryName)
{
    if (entryName.empty() || entryName[0] == '/')
        return std::string();
    std::string out;
    for (const std::string& part : components(entryName)) {
        if (part == "..")
            return std::string();
        if (part == ".")
            continue;
        out += (out.empty() ? "" : "/") + part;
    }
    return out;
}

// Keeps what was written; to drop a failed file, finish(false) must be called first.
OutputFile::~OutputFile()
{
    finish(true);
}

int OutputFile::create(const std::string& entryName, const char* destPath, const char* destName)
{
    if (destName != nullptr && destName[0] != '\0') {
        path_ = destName;
    } else {
        const std::string relative = safeRelativePath(entryName);
        if (relative.empty())
            return ERAR_ECREATE;
        const std::string base = baseOf(destPath);
        const std::vector<std::string> parts = components(relative);
        // The last part is the file itself, so only those before it become folders; relative is
        // not empty, so there is at least one part.
        if (!makeFolders(base, parts, parts.size() - 1))
            return ERAR_ECREATE;
        path_ = base + "/" + relative;
    }
    // An existing file is emptied, and a link in its place makes the open fail.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    return fd_ >= 0 ? ERAR_SUCCESS : ERAR_ECREATE;
}

// Clearing fd_ makes a second call, such as the destructor's, do nothing. The result of close is
// passed on because a write error may show only there.
int OutputFile::finish(bool keep)
{
    if (fd_ < 0)
        return ERAR_SUCCESS;
    const int closed = ::close(fd_);
    fd_ = -1;
    if (!keep)
        ::unlink(path_.c_str());
    return closed == 0 ? ERAR_SUCCESS : ERAR_ECLOSE;
}

int makeDirectoryEntry(const std::string& entryName, const char* destPath, const char* destName)
{
    if (destName != nullptr && destName[0] != '\0')
        return ERAR_SUCCESS;  // extraction without folders: nothing to make
    const std::string relative = safeRelativePath(entryName);
    if (relative.empty())
        return ERAR_ECREATE;
    const std::vector<std::string> parts = components(relative);
    // Every part is a folder here, the last one too, and folders that already exist count as
    // success.
    return makeFolders(baseOf(destPath), parts, parts.size()) ? ERAR_SUCCESS : ERAR_ECREATE;
}

} // namespace unrar
