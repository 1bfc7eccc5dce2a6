#include "TestSupport.h"

#include "lingora/DataFile.h"

#include <QDir>

#include <cstdio>
#include <cstdlib>

namespace lingora::test {

QString builtDataFile()
{
    return QDir(QStringLiteral(KESTROM_APP_DIR)).filePath(QString::fromLatin1(kDataFileName));
}

EditorData builtData()
{
    QString error;
    auto data = readDataFile(builtDataFile(), &error);
    if (!data) {
        std::fprintf(stderr, "cannot read the built data file: %s\n", error.toUtf8().constData());
        std::abort();
    }
    return *data;
}

} // namespace lingora::test
