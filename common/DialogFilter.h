#pragma once
#include <QString>
#include <QStringList>

namespace common {

// The file dialogs take a filter written "description|pattern|description|pattern", patterns
// separated by ";" inside a pair ("ISO|*.iso", "Images|*.iso;*.ciso"). These turn it into the
// name filters of a Qt file dialog ("ISO (*.iso)", "Images (*.iso *.ciso)"). A description
// without a pattern matches every file.
QStringList qtNameFilters(const QString& filter);

// The suffix a file dialog appends when the user types a name without one: "*.lng", ".lng"
// and "lng" all give "lng"; a wildcard extension gives none.
QString defaultSuffix(const QString& defaultExtension);

} // namespace common
