/*
 * Connects Qt paths and byte arrays to the platform layer's plain-file checks: reads go through it
 * whole, writes ask it first and then replace the file through QSaveFile, and its reason text
 * reaches the caller only when why is given.
 */
#include "common/SmallFiles.h"

#include "platform/SmallFiles.h"

#include <QFile>
#include <QSaveFile>

namespace common {

std::optional<QByteArray> readSmallFile(const QString& path, qint64 maxBytes, QString* why)
{
    std::string reason;
    // A negative bound becomes 0 before the cast; cast directly, -1 would turn into the largest
    // 64-bit value and lift the limit.
    const auto data = platform::readSmallFile(QFile::encodeName(path).toStdString(),
                                              static_cast<std::uint64_t>(std::max<qint64>(maxBytes, 0)), &reason);
    if (!data) {
        if (why) *why = QFile::decodeName(reason.c_str());
        return std::nullopt;
    }
    return QByteArray(data->data(), static_cast<qsizetype>(data->size()));
}

WriteOutcome writeSmallFile(const QString& path, const QByteArray& content, QString* why)
{
    std::string reason;
    if (!platform::isReplaceableFile(QFile::encodeName(path).toStdString(), &reason)) {
        if (why) *why = QFile::decodeName(reason.c_str());
        return WriteOutcome::NotAFile;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
        if (why) *why = QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
        file.cancelWriting();
        return WriteOutcome::Failed;
    }
    // Until commit renames the temporary file over it, path still holds its old contents.
    if (!file.commit()) {
        if (why) *why = QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
        return WriteOutcome::Failed;
    }
    return WriteOutcome::Written;
}

} // namespace common
