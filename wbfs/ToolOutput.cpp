#include "wbfs/ToolOutput.h"

#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace wbfs {
namespace {

void writeAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return;
        done += static_cast<std::size_t>(put);
    }
}

} // namespace

void ToolOutput::line(const std::string& text) { writeAll(outFd_, text + "\r\n"); }
void ToolOutput::errorLine(const std::string& text) { writeAll(errFd_, text + "\r\n"); }
void ToolOutput::raw(const std::string& text) { writeAll(outFd_, text); }

void ProgressLine::update(std::uint64_t done, std::uint64_t total)
{
    const auto now = std::chrono::steady_clock::now();
    const int percent = total == 0 ? 100 : static_cast<int>((done * 100) / total);
    const bool final = done >= total;
    if (shown_ && !final && now - last_ < std::chrono::milliseconds(500)) return;
    if (shown_ && final && percent == lastPercent_) return;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double mib = static_cast<double>(done) / (1024.0 * 1024.0);
    const double rate = seconds > 0.001 ? mib / seconds : 0.0;
    const double leftMib = static_cast<double>(total - (done < total ? done : total)) / (1024.0 * 1024.0);
    const unsigned left = rate > 0.0 ? static_cast<unsigned>(leftMib / rate + 0.5) : 0;
    char text[96];
    std::snprintf(text, sizeof text, "%d%% copied, %.1f MiB/s, %u:%02u left", percent, rate, left / 60,
                  left % 60);
    std::string line = text;
    if (line.size() < 44) line.append(44 - line.size(), ' ');
    out_.raw((shown_ ? "\r" : "") + line);
    shown_ = true;
    last_ = now;
    lastPercent_ = percent;
}

void ProgressLine::done()
{
    if (shown_) out_.raw("\r\n");
    shown_ = false;
}

std::string gibText(std::uint64_t bytes)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2fG", static_cast<double>(bytes) / (1024.0 * 1024.0 * 1024.0));
    return text;
}

std::string fiveCharGibText(std::uint64_t bytes)
{
    const double gib = static_cast<double>(bytes) / (1024.0 * 1024.0 * 1024.0);
    char text[32];
    if (gib < 9.995)
        std::snprintf(text, sizeof text, "%.2fG", gib);
    else if (gib < 99.95)
        std::snprintf(text, sizeof text, "%.1fG", gib);
    else
        std::snprintf(text, sizeof text, "%4.0fG", gib);
    return std::string(text).substr(0, 5);
}

std::string titleToUtf8(const std::string& bytes)
{
    // Windows-1252 0x80-0x9F; other bytes map to the same code point.
    static const char16_t high[32] = {
        0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
    std::string out;
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        char32_t cp = c;
        if (c >= 0x80 && c < 0xA0) cp = high[c - 0x80];
        if (cp < 0x20 || cp == 0x7F) cp = ' ';
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

} // namespace wbfs
