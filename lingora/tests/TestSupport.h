#pragma once
#include "common/LanguagePack.h"
#include "lingora/EditorData.h"

#include <QByteArray>

#include <QString>

namespace lingora::test {

// The data file the build wrote into the application folder.
QString builtDataFile();
// That data file, read; fails the calling test when it cannot be read.
EditorData builtData();
// The bytes of a file; empty when it cannot be read.
QByteArray readAll(const QString& path);
// A pack that translates every control and every message differently, records in reverse
// order, with records Lingora does not list mixed in.
common::LanguagePackData fullTranslation(const EditorData& data);

} // namespace lingora::test
