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
#include "lingora/tools/TranslationTable.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <optional>
#include <vector>

namespace {

QStringList errors;

void fail(const QString& text) { errors.append(text); }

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

// The table's entries by what they translate: every text with an English, or one control's.
struct TableIndex {
    QHash<QString, TableEntry*> common;      // by English text
    QHash<QString, TableEntry*> forControl;  // by "name\nindex"
};

TableIndex indexTable(Table& table)
{
    TableIndex index;
    for (TableEntry& e : table.entries) {
        auto& map = e.control.isEmpty() ? index.common : index.forControl;
        const QString key = e.control.isEmpty() ? e.english : e.control + QLatin1Char('\n') + e.index;
        if (map.contains(key)) {
            fail(QStringLiteral("line %1: \"%2\" is given again (first on line %3)")
                     .arg(e.line).arg(e.english).arg(map.value(key)->line));
            continue;
        }
        map.insert(key, &e);
    }
    return index;
}

void translateCaptions(lingora::EditorData& data, const TableIndex& index)
{
    for (lingora::ControlEntry& c : data.ControlEntries) {
        const QString where = c.Index.isEmpty() ? c.Name : QStringLiteral("%1(%2)").arg(c.Name, c.Index);
        TableEntry* e = index.forControl.value(c.Name + QLatin1Char('\n') + c.Index);
        if (e && e->english != c.DefaultCaption) {
            fail(QStringLiteral("line %1: %2 reads \"%3\" in English, not \"%4\"")
                     .arg(e->line).arg(where, c.DefaultCaption, e->english));
            e->used = true;
            continue;
        }
        if (!e) e = index.common.value(c.DefaultCaption);
        if (!e) {
            fail(QStringLiteral("no translation of caption %1 \"%2\"").arg(where, c.DefaultCaption));
            continue;
        }
        e->used = true;
        checkTranslation(where, *e);
        c.Caption = e->translation;
    }
}

void translateMessages(lingora::EditorData& data, const TableIndex& index)
{
    int message = 0;
    for (lingora::MessageGroup& g : data.MessageGroups) {
        for (qsizetype j = 0; j < g.Texts.size(); ++j, ++message) {
            const QString english = g.Texts[j];
            if (english.isEmpty()) continue;  // no text to translate
            TableEntry* e = index.common.value(english);
            if (!e) {
                fail(QStringLiteral("no translation of message %1 \"%2\"").arg(message).arg(english));
                continue;
            }
            e->used = true;
            checkTranslation(QStringLiteral("message %1").arg(message), *e);
            g.Texts[j] = e->translation;
        }
    }
}

void reportUnused(const Table& table)
{
    for (const TableEntry& e : table.entries) {
        if (e.used) continue;
        if (e.control.isEmpty())
            fail(QStringLiteral("line %1: \"%2\" is no English caption or message").arg(e.line).arg(e.english));
        else
            fail(QStringLiteral("line %1: the data file lists no control %2%3")
                     .arg(e.line).arg(e.control, e.index.isEmpty() ? QString() : QStringLiteral("(%1)").arg(e.index)));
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
    auto table = readTable(tablePath, errors);
    if (table) {
        const TableIndex index = indexTable(*table);
        translateCaptions(*data, index);
        translateMessages(*data, index);
        reportUnused(*table);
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
