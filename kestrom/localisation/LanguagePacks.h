#pragma once
#include "common/Prompts.h"
#include "kestrom/localisation/CaptionTarget.h"
#include "kestrom/localisation/MessageTable.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace kestrom {

// Title of the box that shows a pack's creator line.
inline constexpr const char* kCreatorBoxTitle = "Kestrom";

// Applies the language pack at path: when showCreator, first shows its creator line as it
// stands in a box with only OK; then sets the caption of every control the pack names and
// the message entries from 0 on, as many as it holds. What the pack does not name keeps its
// text, except the messages from common::kFirstLaterMessage on, which packs written before
// they existed do not hold: those it lacks become English, so no text stays in the language
// chosen before. A pack that cannot be opened changes nothing; a damaged one changes only
// what could be read of it (and the later messages it lacks).
void LoadLanguagePack(const QString& path, bool showCreator, CaptionTarget& target,
                      MessageTable& messages, common::Prompts& prompts);

// The element a pack record addresses: -1 (a plain control) for the index text "-1" exactly,
// otherwise the decimal number at the start of the text (blanks before it skipped, 0 when
// there is none); nullopt for a negative number, which names no element.
std::optional<int> packElementIndex(const QString& indexText);

// The language folder of the application folder ("Lng", any case); empty when there is none.
QString languageFolder(const QString& appFolder);

// The captions of the Language menu: the "*.lng" files of the language folder (extension in
// any case), sorted by file name, each less its last four characters. Empty when there is no
// folder or no pack.
QStringList languagePackNames(const QString& appFolder);

// The path of the pack file named fileName (for example "Deutsch.lng", extension in any case)
// in the language folder, or empty when there is no such file there. Only files of that
// folder are found, whatever fileName holds.
QString findLanguagePack(const QString& appFolder, const QString& fileName);

// The path of the pack behind a Language menu caption: the file found for caption + ".lng",
// or that path in the language folder when it is gone (opening it then fails).
QString languagePackPath(const QString& appFolder, const QString& caption);

} // namespace kestrom
