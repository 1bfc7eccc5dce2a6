#pragma once
// The translation table of lingora_make_pack (its format is described in MakePack.cpp): the
// entries that give a translation for an English text, everywhere or for one control, and the
// pack's creator.
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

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

// The table in the UTF-8 file at path; every line that cannot be read is added to errors (with
// its file and line) and left out. nullopt when the file cannot be read at all.
std::optional<Table> readTable(const QString& path, QStringList& errors);
