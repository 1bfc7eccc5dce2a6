#include "lingora/tools/TranslationTable.h"

#include "lingora/DataFile.h"

#include <QFile>

namespace {

void skipBlanks(const QString& s, qsizetype& at)
{
    while (at < s.size() && (s[at] == QLatin1Char(' ') || s[at] == QLatin1Char('\t'))) ++at;
}

// A quoted text starting at s[at]; at moves past its closing quote.
std::optional<QString> quoted(const QString& s, qsizetype& at)
{
    if (at >= s.size() || s[at] != QLatin1Char('"')) return std::nullopt;
    QString text;
    for (++at; at < s.size(); ++at) {
        const QChar c = s[at];
        if (c == QLatin1Char('"')) {
            ++at;
            return text;
        }
        if (c == QLatin1Char('\\')) {
            if (at + 1 >= s.size()) return std::nullopt;
            const QChar next = s[++at];
            if (next != QLatin1Char('"') && next != QLatin1Char('\\')) return std::nullopt;
            text += next;
            continue;
        }
        text += c;
    }
    return std::nullopt;
}

constexpr const char* kExpectedEntry = "expected \"English\" = \"Translation\"";

// The @creator line (at stands on it) into table; why it cannot be read, or nullptr.
const char* readCreator(const QString& s, qsizetype at, Table& table)
{
    at += 8;
    skipBlanks(s, at);
    const auto creator = quoted(s, at);
    skipBlanks(s, at);
    if (!creator || at != s.size()) return "expected @creator \"text\"";
    if (!table.creator.isEmpty()) return "a second @creator line";
    table.creator = *creator;
    return nullptr;
}

// The "Name:" or "Name(index):" before an entry's English; at moves on to the English.
const char* readControl(const QString& s, qsizetype& at, TableEntry& e)
{
    const qsizetype colon = s.indexOf(QLatin1Char(':'), at);
    if (colon < 0) return kExpectedEntry;
    QString name = lingora::trimBlanks(s.mid(at, colon - at));
    const qsizetype open = name.indexOf(QLatin1Char('('));
    if (open >= 0) {
        if (!name.endsWith(QLatin1Char(')'))) return "expected Name(index):";
        e.index = name.mid(open + 1, name.size() - open - 2);
        name = name.left(open);
    }
    if (name.isEmpty()) return "a control name is missing before the colon";
    e.control = name;
    at = colon + 1;
    skipBlanks(s, at);
    return nullptr;
}

// An entry line (at stands on its first character) into table; why it cannot be read, or nullptr.
const char* readEntry(const QString& s, qsizetype at, int lineNo, Table& table)
{
    TableEntry e;
    e.line = lineNo;
    if (s[at] != QLatin1Char('"')) {
        if (const char* why = readControl(s, at, e)) return why;
    }
    const auto english = quoted(s, at);
    skipBlanks(s, at);
    if (!english || at >= s.size() || s[at] != QLatin1Char('=')) return kExpectedEntry;
    ++at;
    skipBlanks(s, at);
    const auto translation = quoted(s, at);
    skipBlanks(s, at);
    if (!translation || at != s.size()) return kExpectedEntry;
    e.english = *english;
    e.translation = *translation;
    table.entries.push_back(std::move(e));
    return nullptr;
}

std::optional<QString> readUtf8File(const QString& path, QStringList& errors)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        errors.append(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    const QString contents = QString::fromUtf8(bytes);
    if (contents.toUtf8() != bytes) {
        errors.append(QStringLiteral("%1 is not UTF-8").arg(path));
        return std::nullopt;
    }
    return contents;
}

} // namespace

std::optional<Table> readTable(const QString& path, QStringList& errors)
{
    const std::optional<QString> contents = readUtf8File(path, errors);
    if (!contents) return std::nullopt;
    Table table;
    const QStringList lines = contents->split(QLatin1Char('\n'));
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QString s = lines[n];
        if (s.endsWith(QLatin1Char('\r'))) s.chop(1);
        const int lineNo = static_cast<int>(n + 1);
        qsizetype at = 0;
        skipBlanks(s, at);
        if (at == s.size() || s[at] == QLatin1Char('#')) continue;
        const char* why = s.mid(at).startsWith(QLatin1String("@creator")) ? readCreator(s, at, table)
                                                                           : readEntry(s, at, lineNo, table);
        if (why) errors.append(QStringLiteral("%1:%2: %3").arg(path).arg(lineNo).arg(QLatin1String(why)));
    }
    if (table.creator.isEmpty()) errors.append(QStringLiteral("%1: no @creator line").arg(path));
    return table;
}
