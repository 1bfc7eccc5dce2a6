// Makes a language pack from Lingora's data file and a translation table, the way a translator
// would in Lingora's window: every caption and message text of the data file gets the text the
// table gives for its English, and the pack is saved as Lingora saves it.
// Usage: lingora_make_pack DATAFILE TABLE OUTPUT
//
// The table is UTF-8 text, one entry a line:
//
//   "English" = "Translation"            every caption and message with this English text
//   CmdAdd: "Add" = "Neu"                only the caption of control CmdAdd
//   OpSort(2): "Game Name" = "Spiel"     only element 2 of option button OpSort
//   @creator "Name of the translator"    the pack's creator line (once)
//
// Texts stand in double quotes so that outer blanks are seen; \" and \\ write a quote and a
// backslash. Empty lines and lines starting with # are comments. The table must cover every
// caption and every non-empty message of the data file, and every entry must be used; both
// failures name the line or text at fault and no pack is written.

#include "lingora/DataFile.h"
#include "lingora/PackEditing.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <optional>
#include <vector>

namespace {

struct TableEntry {
    int line = 0;
    QString control;   // empty: applies to every text with this English
    QString index;     // option buttons: the element index
    QString english;
    QString translation;
    bool used = false;
};

struct Table {
    QString creator;
    std::vector<TableEntry> entries;
};

QStringList errors;

void fail(const QString& text) { errors.append(text); }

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

std::optional<Table> readTable(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    const QString contents = QString::fromUtf8(bytes);
    if (contents.toUtf8() != bytes) {
        fail(QStringLiteral("%1 is not UTF-8").arg(path));
        return std::nullopt;
    }
    Table table;
    const QStringList lines = contents.split(QLatin1Char('\n'));
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QString s = lines[n];
        if (s.endsWith(QLatin1Char('\r'))) s.chop(1);
        const int lineNo = static_cast<int>(n + 1);
        const auto bad = [&](const char* why) {
            fail(QStringLiteral("%1:%2: %3").arg(path).arg(lineNo).arg(QLatin1String(why)));
        };
        qsizetype at = 0;
        skipBlanks(s, at);
        if (at == s.size() || s[at] == QLatin1Char('#')) continue;

        if (s.mid(at).startsWith(QLatin1String("@creator"))) {
            at += 8;
            skipBlanks(s, at);
            const auto creator = quoted(s, at);
            skipBlanks(s, at);
            if (!creator || at != s.size()) { bad("expected @creator \"text\""); continue; }
            if (!table.creator.isEmpty()) { bad("a second @creator line"); continue; }
            table.creator = *creator;
            continue;
        }

        TableEntry e;
        e.line = lineNo;
        if (s[at] != QLatin1Char('"')) {
            const qsizetype colon = s.indexOf(QLatin1Char(':'), at);
            if (colon < 0) { bad("expected \"English\" = \"Translation\""); continue; }
            QString name = lingora::trimBlanks(s.mid(at, colon - at));
            const qsizetype open = name.indexOf(QLatin1Char('('));
            if (open >= 0) {
                if (!name.endsWith(QLatin1Char(')'))) { bad("expected Name(index):"); continue; }
                e.index = name.mid(open + 1, name.size() - open - 2);
                name = name.left(open);
            }
            if (name.isEmpty()) { bad("a control name is missing before the colon"); continue; }
            e.control = name;
            at = colon + 1;
            skipBlanks(s, at);
        }
        const auto english = quoted(s, at);
        skipBlanks(s, at);
        if (!english || at >= s.size() || s[at] != QLatin1Char('=')) {
            bad("expected \"English\" = \"Translation\"");
            continue;
        }
        ++at;
        skipBlanks(s, at);
        const auto translation = quoted(s, at);
        skipBlanks(s, at);
        if (!translation || at != s.size()) { bad("expected \"English\" = \"Translation\""); continue; }
        e.english = *english;
        e.translation = *translation;
        table.entries.push_back(std::move(e));
    }
    if (table.creator.isEmpty()) fail(QStringLiteral("%1: no @creator line").arg(path));
    return table;
}

qsizetype leadingBlanks(const QString& t)
{
    qsizetype n = 0;
    while (n < t.size() && t[n] == QLatin1Char(' ')) ++n;
    return n;
}

qsizetype trailingBlanks(const QString& t)
{
    qsizetype n = 0;
    while (n < t.size() && t[t.size() - 1 - n] == QLatin1Char(' ')) ++n;
    return n;
}

// A translation must keep the English text's outer blanks (the program joins texts and values
// on them), must not be empty, and must hold no "#" (Lingora reads the text after a "#" as the
// part the program supplies) and no line break or other control character.
void checkTranslation(const QString& where, const TableEntry& e)
{
    const QString& t = e.translation;
    const auto bad = [&](const QString& why) {
        fail(QStringLiteral("line %1 (%2): %3").arg(e.line).arg(where, why));
    };
    if (lingora::trimBlanks(t).isEmpty()) bad(QStringLiteral("the translation is empty"));
    if (leadingBlanks(t) != leadingBlanks(e.english) || trailingBlanks(t) != trailingBlanks(e.english))
        bad(QStringLiteral("the translation must have the blanks of \"%1\" at its start and end").arg(e.english));
    if (t.contains(QLatin1Char('#'))) bad(QStringLiteral("a translation cannot hold \"#\""));
    for (const QChar c : t)
        if (c.category() == QChar::Other_Control) {
            bad(QStringLiteral("the translation holds a control character"));
            break;
        }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "Usage: lingora_make_pack DATAFILE TABLE OUTPUT\n");
        return 2;
    }
    const QString dataPath = QString::fromLocal8Bit(argv[1]);
    const QString tablePath = QString::fromLocal8Bit(argv[2]);
    const QString outPath = QString::fromLocal8Bit(argv[3]);

    QString error;
    auto data = lingora::readDataFile(dataPath, &error);
    if (!data) {
        std::fprintf(stderr, "lingora_make_pack: %s\n", error.toUtf8().constData());
        return 1;
    }
    auto table = readTable(tablePath);

    if (table) {
        QHash<QString, TableEntry*> common;      // by English text
        QHash<QString, TableEntry*> forControl;  // by "name\nindex"
        for (TableEntry& e : table->entries) {
            auto& map = e.control.isEmpty() ? common : forControl;
            const QString key = e.control.isEmpty() ? e.english : e.control + QLatin1Char('\n') + e.index;
            if (map.contains(key)) {
                fail(QStringLiteral("line %1: \"%2\" is given again (first on line %3)")
                         .arg(e.line).arg(e.english).arg(map.value(key)->line));
                continue;
            }
            map.insert(key, &e);
        }

        for (lingora::ControlEntry& c : data->ControlEntries) {
            const QString where = c.Index.isEmpty() ? c.Name : QStringLiteral("%1(%2)").arg(c.Name, c.Index);
            TableEntry* e = forControl.value(c.Name + QLatin1Char('\n') + c.Index);
            if (e && e->english != c.DefaultCaption) {
                fail(QStringLiteral("line %1: %2 reads \"%3\" in English, not \"%4\"")
                         .arg(e->line).arg(where, c.DefaultCaption, e->english));
                e->used = true;
                continue;
            }
            if (!e) e = common.value(c.DefaultCaption);
            if (!e) {
                fail(QStringLiteral("no translation of caption %1 \"%2\"").arg(where, c.DefaultCaption));
                continue;
            }
            e->used = true;
            checkTranslation(where, *e);
            c.Caption = e->translation;
        }

        int message = 0;
        for (lingora::MessageGroup& g : data->MessageGroups) {
            for (qsizetype j = 0; j < g.Texts.size(); ++j, ++message) {
                const QString english = g.Texts[j];
                if (english.isEmpty()) continue;  // no text to translate
                TableEntry* e = common.value(english);
                if (!e) {
                    fail(QStringLiteral("no translation of message %1 \"%2\"").arg(message).arg(english));
                    continue;
                }
                e->used = true;
                checkTranslation(QStringLiteral("message %1").arg(message), *e);
                g.Texts[j] = e->translation;
            }
        }

        for (const TableEntry& e : table->entries) {
            if (e.used) continue;
            if (e.control.isEmpty())
                fail(QStringLiteral("line %1: \"%2\" is no English caption or message").arg(e.line).arg(e.english));
            else
                fail(QStringLiteral("line %1: the data file lists no control %2%3")
                         .arg(e.line).arg(e.control, e.index.isEmpty() ? QString() : QStringLiteral("(%1)").arg(e.index)));
        }
    }

    if (!errors.isEmpty()) {
        for (const QString& e : errors) std::fprintf(stderr, "lingora_make_pack: %s\n", e.toUtf8().constData());
        std::fprintf(stderr, "lingora_make_pack: %s not written\n", argv[3]);
        return 1;
    }
    if (!lingora::savePack(*data, table->creator, outPath, &error)) {
        std::fprintf(stderr, "lingora_make_pack: %s\n", error.toUtf8().constData());
        return 1;
    }
    return 0;
}
