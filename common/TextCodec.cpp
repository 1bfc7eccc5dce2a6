/*
 * Converts between QString and two byte encodings, UTF-8 and Windows-1252. Decoding a file checks
 * the whole input as UTF-8 first and falls back to Windows-1252 when one sequence is malformed.
 * Encoding to Windows-1252 and the search for a refused character share encodeOne, so both agree
 * on what can be stored.
 */
#include "common/TextCodec.h"

#include <array>
#include <cstdint>

namespace common {
namespace {

// Characters of the bytes 0x80 to 0x9F; the rest of the upper half equals Latin-1.
constexpr std::array<char16_t, 32> kHighTable = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

std::optional<char> encodeOne(char16_t c)
{
    // Codes 0x80 to 0x9F must go through the table: U+0081 is found at index 1 and gives 0x81,
    // while U+0080 is not in it and is refused. U+20AC sits at index 0 and gives 0x80.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(static_cast<std::uint8_t>(c));
    for (std::size_t i = 0; i < kHighTable.size(); ++i) {
        if (kHighTable[i] == c) return static_cast<char>(static_cast<std::uint8_t>(0x80 + i));
    }
    return std::nullopt;
}

} // namespace

bool isValidUtf8(QByteArrayView bytes)
{
    const auto n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const auto b0 = static_cast<std::uint8_t>(bytes[i]);
        if (b0 < 0x80) { ++i; continue; }
        int extra = 0;
        std::uint32_t cp = 0;
        std::uint32_t minimum = 0;
        // The lead byte sets how many bytes follow and the smallest code point that needs that
        // length. C0 80 decodes to 0, below 0x80, and is refused as overlong.
        if ((b0 & 0xE0) == 0xC0) { extra = 1; cp = b0 & 0x1Fu; minimum = 0x80; }
        else if ((b0 & 0xF0) == 0xE0) { extra = 2; cp = b0 & 0x0Fu; minimum = 0x800; }
        else if ((b0 & 0xF8) == 0xF0) { extra = 3; cp = b0 & 0x07u; minimum = 0x10000; }
        else return false;
        if (n - i <= extra) return false;
        for (int k = 1; k <= extra; ++k) {
            const auto b = static_cast<std::uint8_t>(bytes[i + k]);
            if ((b & 0xC0) != 0x80) return false;
            // Each following byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
            cp = (cp << 6) | (b & 0x3Fu);
        }
        if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

QString fromWindows1252(QByteArrayView bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto b = static_cast<std::uint8_t>(ch);
        if (b >= 0x80 && b < 0xA0) out.append(QChar(kHighTable[b - 0x80u]));
        else out.append(QChar(static_cast<char16_t>(b)));
    }
    return out;
}

std::optional<QByteArray> toWindows1252(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const auto byte = encodeOne(c.unicode());
        if (!byte) return std::nullopt;
        out.append(*byte);
    }
    return out;
}

std::optional<QChar> firstNonWindows1252(const QString& text)
{
    // Works on UTF-16 units, so for a character beyond U+FFFF the result is its high surrogate
    // alone.
    for (const QChar c : text) {
        if (!encodeOne(c.unicode())) return c;
    }
    return std::nullopt;
}

QString decodeTextFile(QByteArrayView bytes)
{
    if (isValidUtf8(bytes)) {
        if (bytes.startsWith("\xEF\xBB\xBF")) bytes = bytes.sliced(3);
        return QString::fromUtf8(bytes);
    }
    return fromWindows1252(bytes);
}

QByteArray encodeTextFile(const QString& text)
{
    return text.toUtf8();
}

} // namespace common
