/*
 * Writes through QSaveFile, which touches path only in commit, so both early returns leave the
 * earlier file alone.
 */
#include "common/FileReplace.h"

#include <QSaveFile>

namespace common {

bool replaceFile(const QString& path, const QByteArray& content)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(content) != content.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace common
