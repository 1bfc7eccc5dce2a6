#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace common {

// The 8-bit texts the programs exchange with files and discs.
//
// Text files are UTF-8, the system code page here. A file (or line) that is not valid UTF-8 is
// read as Windows-1252, so that files written by the Windows program still read correctly.
// Disc headers hold Windows-1252 bytes; a character that has no single-byte code there is
// refused rather than replaced, so a title is never written with a character the user did not
// type.

// True when bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
bool isValidUtf8(QByteArrayView bytes);

// Every byte maps to one character; the five bytes Windows-1252 leaves unassigned (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) map to the control characters of the same code, as Windows does.
QString fromWindows1252(QByteArrayView bytes);

// nullopt when a character of text has no Windows-1252 code.
std::optional<QByteArray> toWindows1252(const QString& text);

// The first character of text that toWindows1252 refuses, or nullopt when there is none.
std::optional<QChar> firstNonWindows1252(const QString& text);

// The contents of a text file or one of its lines: UTF-8 (a leading byte-order mark dropped)
// when valid, otherwise Windows-1252.
QString decodeTextFile(QByteArrayView bytes);

// The bytes to write for text: UTF-8 without byte-order mark.
QByteArray encodeTextFile(const QString& text);

} // namespace common
