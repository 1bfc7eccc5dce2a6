#pragma once
#include <QString>
#include <cstdint>

namespace kestrom {

// Sizes of games travel as short texts ("4.37G") and as parts of status lines. These helpers
// read and write them the way the rest of the program shows them: a full stop as decimal
// separator whatever the locale, and numbers read from the front of a text (leading blanks
// skipped, an optional sign, digits and one decimal point as far as they go; nothing -> 0).

// The decimal number at the front of text, read as described above. (Whole numbers of the
// tool's texts and the drive's free space are read by kestrom/drives/DriveList.h.)
double leadingDecimal(const QString& text);

// A game's estimated size in GB: the first four characters of its five-character size text
// ("4.37G" -> 4.37, "  RAR" -> 0).
double sizeTextGb(const QString& sizeText);

// GB to integer hundredths of a GB, rounded to the nearest integer with halves to even.
std::int32_t toHundredths(double gb);

// A single-precision number as the selection total shows it: a leading blank for numbers that
// are not negative, up to seven significant digits without trailing zeros, no zero before the
// decimal point of a number below 1 (8.74 -> " 8.74", 0.5 -> " .5", 0 -> " 0").
QString singleToText(float value);

} // namespace kestrom
