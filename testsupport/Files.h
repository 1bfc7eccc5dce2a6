#pragma once
#include <QByteArray>
#include <QString>

namespace testsupport {

// Writes the file anew with exactly these bytes; false when any of it could not be written.
bool writeFile(const QString& path, const QByteArray& bytes);

// The whole file; empty when it cannot be read.
QByteArray readFile(const QString& path);

} // namespace testsupport
