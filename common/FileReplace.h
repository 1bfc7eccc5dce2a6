#pragma once
#include <QByteArray>
#include <QString>

namespace common {

// Replaces the file at path with content: written beside it under a temporary name and renamed
// over it, so a failed write leaves any earlier file as it was. false on failure; never throws.
bool replaceFile(const QString& path, const QByteArray& content);

} // namespace common
