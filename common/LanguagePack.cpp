#include "common/LanguagePack.h"

#include "common/EnglishTexts.h"
#include "common/SmallFiles.h"
#include "common/TextCodec.h"

#include <cstdint>

namespace common {
namespace {

constexpr std::size_t kMaxMessages = kMessageCount;
constexpr qint64 kMaxPackBytes = 1024 * 1024;

// Splits file contents into lines. CR LF, LF and a lone CR all end a line; text after the last
// line end is a line of its own, an empty remainder is not.
std::vector<QByteArray> splitLines(const QByteArray& data)
{
    std::vector<QByteArray> lines;
    qsizetype start = 0;
    const qsizetype n = data.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = data[i];
        if (c != '\n' && c != '\r') continue;
        lines.push_back(data.mid(start, i - start));
        if (c == '\r' && i + 1 < n && data[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < n) lines.push_back(data.mid(start));
    return lines;
}

} // namespace

std::optional<QByteArray> Encrypt(const QString& text)
{
    const QByteArray plain = encodeTextFile(text);
    QByteArray out;
    out.reserve(plain.size());
    for (const char ch : plain) {
        const int raised = static_cast<std::uint8_t>(ch) + kScrambleShift;
        if (raised > 0xFF || raised == '\n' || raised == '\r') return std::nullopt;
        out.append(static_cast<char>(static_cast<std::uint8_t>(raised)));
    }
    return out;
}

QString Decrypt(const QByteArray& scrambled)
{
    QByteArray plain;
    plain.reserve(scrambled.size());
    for (const char ch : scrambled) {
        const int lowered = static_cast<std::uint8_t>(ch) - kScrambleShift;
        // A byte below the shift was never written by Encrypt: the line is damaged there.
        plain.append(lowered < 0 ? '?' : static_cast<char>(static_cast<std::uint8_t>(lowered)));
    }
    return decodeTextFile(plain);
}

std::optional<LanguagePackData> readLanguagePack(const QString& path)
{
    // Only a plain file (a pipe or device in its place would never end), and not one far larger
    // than any pack: a complete pack is a few kilobytes, each line at most 32,767 characters.
    const auto content = readSmallFile(path, kMaxPackBytes);
    if (!content) return std::nullopt;
    const std::vector<QByteArray> lines = splitLines(*content);

    LanguagePackData pack;
    std::size_t at = 0;
    if (at < lines.size()) pack.header = decodeTextFile(lines[at++]);
    if (at < lines.size()) pack.creator = decodeTextFile(lines[at++]);

    while (at < lines.size()) {
        const QString name = Decrypt(lines[at++]);
        if (name == QLatin1String(kStringsMarker)) {
            pack.hasMarker = true;
            break;
        }
        // A record cut short by the end of the file names no caption to set.
        if (at + 2 > lines.size()) {
            at = lines.size();
            break;
        }
        PackRecord record;
        record.control = name;
        record.caption = Decrypt(lines[at++]);
        record.indexText = Decrypt(lines[at++]);
        pack.records.push_back(std::move(record));
    }

    if (pack.hasMarker) {
        while (at < lines.size() && static_cast<std::size_t>(pack.messages.size()) < kMaxMessages) {
            pack.messages.append(Decrypt(lines[at++]));
        }
    }
    return pack;
}

bool writeLanguagePack(const QString& path, const LanguagePackData& pack, QString* error)
{
    auto fail = [error](const QString& why) {
        if (error) *error = why;
        return false;
    };

    const QString header = pack.header.isEmpty() ? QString::fromUtf8(kPackHeader) : pack.header;
    if (header.contains(QLatin1Char('\n')) || header.contains(QLatin1Char('\r')))
        return fail(QStringLiteral("The header line cannot hold a line break."));
    if (pack.creator.contains(QLatin1Char('\n')) || pack.creator.contains(QLatin1Char('\r')))
        return fail(QStringLiteral("The creator line cannot hold a line break."));

    QByteArray out;
    const QByteArray lineEnd("\r\n");
    out += encodeTextFile(header) + lineEnd;
    out += encodeTextFile(pack.creator) + lineEnd;

    auto scrambled = [&](const QString& text, const QString& what) {
        const auto line = Encrypt(text);
        if (!line) {
            fail(QStringLiteral("%1 \"%2\" holds a character that cannot be stored in a language pack.")
                     .arg(what, text));
            return false;
        }
        out += *line + lineEnd;
        return true;
    };

    for (const PackRecord& record : pack.records) {
        if (!scrambled(record.control, QStringLiteral("The control name"))) return false;
        if (!scrambled(record.caption, QStringLiteral("The caption"))) return false;
        if (!scrambled(record.indexText, QStringLiteral("The element index"))) return false;
    }
    if (!scrambled(QString::fromLatin1(kStringsMarker), QStringLiteral("The marker"))) return false;
    for (const QString& message : pack.messages) {
        if (!scrambled(message, QStringLiteral("The message"))) return false;
    }

    QString why;
    if (writeSmallFile(path, out, &why) != WriteOutcome::Written) return fail(why);
    if (error) error->clear();
    return true;
}

} // namespace common
