/*
 * Turns a title into a file name, working on whole code points instead of UTF-16 units.
 * SanitizeFileName sets the case and trims blanks, then lets IsIllegalChar decide on each
 * character. Only afterwards does it strip the ends and merge doubled replacements, since
 * replacing can create both. The cut to length comes last, on the finished text.
 */
#include "kestrom/isolist/IllegalChar.h"

#include <QChar>
#include <QList>

namespace kestrom {
namespace {

// Characters without case, such as Chinese ones, do not count as letters, so IsIllegalChar rejects
// them unless extraAllowed names them.
bool isLetter(char32_t c) { return QChar::toUpper(c) != QChar::toLower(c); }

bool isDigit09(char32_t c) { return c >= U'0' && c <= U'9'; }

bool isWordSeparator(char32_t c)
{
    return c == U' ' || c == U'\t' || c == U'\n' || c == U'\v' || c == U'\f' || c == U'\r' || c == U'\0';
}

QString fromCodePoints(const QList<uint>& points)
{
    QString text;
    text.reserve(points.size());
    for (const uint c : points) text += QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1);
    return text;
}

} // namespace

bool IsIllegalChar(char32_t c, const QString& extraAllowed)
{
    if (extraAllowed.toUcs4().contains(static_cast<uint>(c))) return false;
    if (isDigit09(c) || isLetter(c)) return false;
    return !(c == U'.' || c == U' ' || c == U'_' || c == U'-');
}

QString SanitizeFileName(const QString& text, const QString& replacement, bool shortName)
{
    // Proper case, by whole characters so that letters outside the basic plane count once.
    QList<uint> points = text.toUcs4();
    bool wordStart = true;
    for (uint& c : points) {
        const auto ch = static_cast<char32_t>(c);
        // "the LEGEND" becomes "The Legend"; punctuation starts no word, so "spider-man" becomes
        // "Spider-man".
        if (isLetter(ch)) c = static_cast<uint>(wordStart ? QChar::toUpper(ch) : QChar::toLower(ch));
        wordStart = isWordSeparator(ch);
    }
    while (!points.isEmpty() && points.first() == ' ') points.removeFirst();
    while (!points.isEmpty() && points.last() == ' ') points.removeLast();

    // Illegal characters: replaced, or dropped when there is no replacement.
    const QList<uint> replacementPoints = replacement.toUcs4();
    const QString extra = QStringLiteral("_");
    QList<uint> legal;
    legal.reserve(points.size());
    for (const uint c : points) {
        if (!IsIllegalChar(static_cast<char32_t>(c), extra)) legal.append(c);
        else if (!replacementPoints.isEmpty()) legal.append(replacementPoints.first());
    }

    // With "_" as replacement, "007: nightfall" is "007_ Nightfall" by now and leaves "Nightfall";
    // a title of digits alone leaves nothing.
    while (!legal.isEmpty() && (legal.first() == '_' || legal.first() == ' ' || isDigit09(legal.first())))
        legal.removeFirst();
    while (!legal.isEmpty() && legal.last() == '_') legal.removeLast();

    QString result = fromCodePoints(legal);
    if (!replacement.isEmpty()) {
        // One pass turns "____" into "__", so it repeats until no pair is left. An empty
        // replacement would be found in every text and the loop would not end, hence the test
        // above.
        const QString doubled = replacement + replacement;
        while (result.contains(doubled)) result.replace(doubled, replacement);
    }

    // Cut by characters, never inside a surrogate pair.
    const qsizetype limit = shortName ? 40 : 255;
    const QList<uint> finalPoints = result.toUcs4();
    if (finalPoints.size() > limit) result = fromCodePoints(finalPoints.mid(0, limit));
    return result;
}

} // namespace kestrom
