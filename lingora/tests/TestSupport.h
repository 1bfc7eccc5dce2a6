#pragma once
#include "lingora/EditorData.h"

#include <QString>

namespace lingora::test {

// The data file the build wrote into the application folder.
QString builtDataFile();
// That data file, read; fails the calling test when it cannot be read.
EditorData builtData();

} // namespace lingora::test
