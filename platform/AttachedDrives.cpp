// The image files and devices attached as drives in Drives.txt and OpticalDrives.txt.
#include "platform/Drives.h"

#include "platform/SmallFiles.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sstream>

namespace platform {
namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kMaxLetterFileBytes = 1024 * 1024;

bool letterTaken(const std::vector<std::pair<char, std::string>>& drives, char letter)
{
    return std::any_of(drives.begin(), drives.end(), [letter](const auto& drive) { return drive.first == letter; });
}

std::vector<std::pair<char, std::string>> readLetterFile(const std::string& appFolder,
                                                         const char* fileName)
{
    std::vector<std::pair<char, std::string>> images;
    // 26 letters of paths: a file beyond this bound, or one that is not a plain file (a named
    // pipe would never end), attaches nothing.
    const auto content = readSmallFile((fs::path(appFolder) / fileName).string(), kMaxLetterFileBytes);
    std::istringstream in(content.value_or(std::string()));
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.size() < start + 3) continue;
        const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(line[start])));
        if (letter < 'a' || letter > 'z' || line[start + 1] != ':') continue;
        std::string path = line.substr(start + 2);
        path.erase(0, std::min(path.find_first_not_of(" \t"), path.size()));
        if (path.empty()) continue;
        if (letterTaken(images, letter)) continue;
        fs::path file(path);
        if (file.is_relative()) file = fs::path(appFolder) / file;
        images.emplace_back(letter, file.string());
    }
    return images;
}

} // namespace

std::vector<std::pair<char, std::string>> readAttachedImages(const std::string& appFolder)
{
    return readLetterFile(appFolder, kAttachedDrivesFile);
}

std::vector<std::pair<char, std::string>> readAttachedOptical(const std::string& appFolder)
{
    const auto images = readAttachedImages(appFolder);
    std::vector<std::pair<char, std::string>> optical;
    for (const auto& drive : readLetterFile(appFolder, kAttachedOpticalFile))
        if (!letterTaken(images, drive.first)) optical.push_back(drive);
    return optical;
}

} // namespace platform
