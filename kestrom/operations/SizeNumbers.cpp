/*
 * Turns size texts into numbers and numbers back into display text. leadingDecimal collects the
 * numeric front of a text and converts it only if it saw a digit; sizeTextGb passes it the first
 * four characters. toHundredths and singleToText work on numbers already read, and no function
 * keeps state between calls.
 */
#include "kestrom/operations/SizeNumbers.h"

#include <cmath>
#include <cstdio>

namespace kestrom {

double leadingDecimal(const QString& text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t'))) ++i;
    QString number;
    if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) number += text[i++];
    bool point = false;
    bool digits = false;
    for (; i < n; ++i) {
        const QChar c = text[i];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            number += c;
            digits = true;
        } else if (c == QLatin1Char('.') && !point) {
            // Only the first point is taken, so "1.2.3" stops at the second and gives 1.2.
            number += c;
            point = true;
        } else {
            break;
        }
    }
    if (!digits) return 0.0;
    bool ok = false;
    const double value = number.toDouble(&ok);  // QString::toDouble uses the C locale
    return ok ? value : 0.0;
}

double sizeTextGb(const QString& sizeText)
{
    return leadingDecimal(sizeText.left(4));
}

std::int32_t toHundredths(double gb)
{
    const double scaled = std::nearbyint(gb * 100.0);  // default rounding: halves to even
    // This must come before the range checks and the cast: NaN and infinities give 0 instead of a
    // limit.
    if (!std::isfinite(scaled)) return 0;
    if (scaled >= 2147483647.0) return 2147483647;
    if (scaled <= -2147483648.0) return -2147483647 - 1;
    return static_cast<std::int32_t>(scaled);
}

QString singleToText(float value)
{
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%.7G", static_cast<double>(value));
    QString text = QString::fromLatin1(buffer);
    // %G keeps no trailing zeros except in exponent form; drop a zero before the point.
    if (text.startsWith(QStringLiteral("0."))) text.remove(0, 1);
    else if (text.startsWith(QStringLiteral("-0."))) text.remove(1, 1);
    // The blank stands where a minus sign would: 0.5 goes "0.5", ".5", " .5", while -0.25 becomes
    // "-.25".
    if (!text.startsWith(QLatin1Char('-'))) text.prepend(QLatin1Char(' '));
    return text;
}

} // namespace kestrom
