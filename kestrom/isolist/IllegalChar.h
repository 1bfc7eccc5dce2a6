#pragma once
#include <QString>

namespace kestrom {

// True when c is none of: a character of extraAllowed, a decimal digit 0-9, a letter (a
// character whose upper-case and lower-case forms differ), ".", " ", "_" or "-".
bool IsIllegalChar(char32_t c, const QString& extraAllowed);

// Makes a legal file name of text: proper case (a letter at the start or after a blank, TAB,
// LF, VT, FF, CR or NUL upper case, every other letter lower case), blanks trimmed; each
// illegal character replaced by the first character of replacement, or dropped when it is
// empty; leading "_", blanks and digits and trailing "_" removed; doubled replacements made
// single; at most 40 characters (shortName) or 255.
QString SanitizeFileName(const QString& text, const QString& replacement, bool shortName);

} // namespace kestrom
