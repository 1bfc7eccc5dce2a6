#pragma once
#include "platform/Drives.h"

#include <QChar>
#include <QStringList>
#include <functional>

namespace kestrom {

// The drive type behind a letter.
using DriveTypeOf = std::function<platform::DriveType(QChar letter)>;

// The entries of a drive selector whose drive is an optical drive, in their order.
QStringList opticalEntries(const QStringList& entries, const DriveTypeOf& typeOf);

// The drive text of a selector entry: its first two characters ("r: [sr0]" -> "r:").
QString driveText(const QString& entry);

} // namespace kestrom
