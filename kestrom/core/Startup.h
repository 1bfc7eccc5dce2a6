#pragma once
#include <QString>

namespace kestrom {

// The splitter bar's designed top, where every start-up puts it.
inline constexpr int kDesignSplitterY = 234;

// "Tolvar´s Kestrom    Version " and the program's major, minor and revision numbers.
QString windowCaption();
QString programVersion();

} // namespace kestrom
