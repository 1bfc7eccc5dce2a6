#include "unrar/RarVolumes.h"

#include <cctype>
#include <string_view>

namespace unrar {
namespace {

bool endsWithNoCase(std::string_view text, std::string_view tail)
{
    if (text.size() < tail.size())
        return false;
    for (std::size_t i = 0; i < tail.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - tail.size() + i])) != tail[i])
            return false;
    return true;
}

} // namespace

std::string laterVolumeName(const std::string& path, unsigned later)
{
    if (later == 0)
        return path;
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    if (!endsWithNoCase(path, ".rar") || path.size() - nameStart < 5)
        return std::string();
    // New naming: ".partN.rar" with N of any width.
    const std::size_t numberEnd = path.size() - 4;
    std::size_t numberStart = numberEnd;
    while (numberStart > nameStart && std::isdigit(static_cast<unsigned char>(path[numberStart - 1])))
        --numberStart;
    if (numberStart < numberEnd && numberStart >= nameStart + 5
        && endsWithNoCase(std::string_view(path).substr(0, numberStart), ".part")) {
        const std::string digits = path.substr(numberStart, numberEnd - numberStart);
        if (digits.size() > 9)
            return std::string();
        const unsigned long number = std::stoul(digits) + later;
        std::string text = std::to_string(number);
        if (text.size() < digits.size())
            text.insert(0, digits.size() - text.size(), '0');
        return path.substr(0, numberStart) + text + path.substr(numberEnd);
    }
    // Old naming: .rar, then .r00 to .r99, .s00 to .s99, ...
    const unsigned k = later - 1;
    if (k >= 26u * 100u)
        return std::string();
    const bool upper = path[path.size() - 3] == 'R';
    char letter = static_cast<char>('r' + k / 100);
    if (letter > 'z')
        letter = static_cast<char>('a' + (letter - 'z' - 1));
    if (upper)
        letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    const unsigned two = k % 100;
    std::string tail;
    tail += letter;
    tail += static_cast<char>('0' + two / 10);
    tail += static_cast<char>('0' + two % 10);
    return path.substr(0, path.size() - 3) + tail;
}

} // namespace unrar
