#pragma once
#include <QString>

namespace kestrom {

// The splitter bar's top in the window's original layout, where every start-up puts it.
inline constexpr int kBaseSplitterY = 234;

// "Tolvar´s Kestrom    Version " and the program's major, minor and revision numbers.
QString windowCaption();
QString programVersion();

} // namespace kestrom
