#pragma once
#include <QByteArray>
#include <QString>

#include <optional>

namespace common {

// The programs' own small files (settings, logs, packs, lists) read and written only where the
// path holds a plain file (see platform/SmallFiles.h): never a named pipe, a device node or a
// folder, never more than a bound.

// The whole file, or nullopt (why set) when it is missing, not a plain file, larger than
// maxBytes or unreadable.
std::optional<QByteArray> readSmallFile(const QString& path, qint64 maxBytes, QString* why = nullptr);

enum class WriteOutcome {
    Written,
    NotAFile,  // refused: path holds something else than a plain file or a link to one
    Failed,    // the write failed (no room, no permission); any earlier file is kept
};

// Writes content to path through a temporary file renamed over it, so a failing write keeps the
// old file; refuses, touching nothing, when path holds anything but a plain file or a link to
// one. why (when given) says what went wrong.
WriteOutcome writeSmallFile(const QString& path, const QByteArray& content, QString* why = nullptr);

} // namespace common
