#pragma once
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace common {

// The language pack file (".lng"): line 1 a header, line 2 the creator line, both plain; then
// scrambled lines: per control three lines (name, caption, element index or "-1"), the marker
// "***Strings", and the message texts in index order. Lines end in CR LF.
//
// Scrambling works on the bytes of a line in the system code page (UTF-8 here): Encrypt raises
// every byte by kScrambleShift, Decrypt lowers it. Packs written by the Windows program hold
// Windows-1252 bytes; a line that is not valid UTF-8 after unscrambling is read as Windows-1252.

inline constexpr int kScrambleShift = 5;
inline constexpr const char* kPackHeader = "Language Pack for Tolvar\u00b4s Kestrom Version 1.00";
inline constexpr const char* kStringsMarker = "***Strings";

// One line; no line end. Encrypt refuses (returns nullopt) a character that cannot be scrambled
// within the 8-bit range or would become a line end.
std::optional<QByteArray> Encrypt(const QString& text);
QString Decrypt(const QByteArray& scrambled);

struct PackRecord {
    QString control;
    QString caption;
    QString indexText;   // "-1" for a plain control, else the element index as written
    bool operator==(const PackRecord&) const = default;
};

struct LanguagePackData {
    QString header;
    QString creator;                 // exactly as in the file, not unscrambled
    std::vector<PackRecord> records;
    bool hasMarker = false;          // false: the file ended before "***Strings"
    QStringList messages;            // message lines after the marker, at most kMessageCount
    bool operator==(const LanguagePackData&) const = default;
};

// Reads as much of a pack as the file holds; nullopt only when the file cannot be opened.
std::optional<LanguagePackData> readLanguagePack(const QString& path);
// Writes a whole pack; false (and error set) when a text cannot be scrambled or the file
// cannot be written. Never leaves a half-written file under path.
bool writeLanguagePack(const QString& path, const LanguagePackData& pack, QString* error);

} // namespace common
