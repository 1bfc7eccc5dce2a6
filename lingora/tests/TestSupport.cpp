#include "TestSupport.h"

#include "lingora/DataFile.h"

#include <QDir>
#include <QFile>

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

QByteArray readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

common::LanguagePackData fullTranslation(const EditorData& data)
{
    common::LanguagePackData pack;
    pack.creator = QStringLiteral("Übersetzt von Jürgen");
    pack.hasMarker = true;
    pack.records.push_back({"FrmCover", "Bild", "-1"});
    for (auto it = data.ControlEntries.rbegin(); it != data.ControlEntries.rend(); ++it) {
        const bool option = it->Kind == QLatin1String(kKindOptionButton);
        pack.records.push_back({it->Name, QStringLiteral("  DE ") + it->Name + it->Index + "  ",
                                option ? it->Index : QStringLiteral("-1")});
    }
    pack.records.push_back({"OpSort", "Nirgends", "7"});
    for (qsizetype i = 0; i < data.DefaultMessageLines.size(); ++i)
        pack.messages.append(QStringLiteral("Nachricht %1").arg(i));
    return pack;
}

} // namespace lingora::test
