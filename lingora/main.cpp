// Lingora, the language pack editor for Kestrom.

#include "common/QtPrompts.h"
#include "lingora/DataFile.h"
#include "lingora/LngEd.h"

#include <QApplication>
#include <QDir>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    common::QtPrompts prompts;
    const QString title = QStringLiteral("Language Editor for Kestrom");

    // The data file lies in the working folder; the one beside the program serves when Lingora
    // is started from elsewhere.
    const QString path = lingora::findDataFile(QDir::currentPath(), QCoreApplication::applicationDirPath());
    QString error;
    std::optional<lingora::EditorData> data;
    if (path.isEmpty())
        error = QStringLiteral("File not found: %1").arg(QString::fromLatin1(lingora::kDataFileName));
    else
        data = lingora::readDataFile(path, &error);
    if (!data) {
        prompts.message(error, title, common::MsgButtons::Ok, common::MsgIcon::Critical,
                        common::MsgAnswer::Ok);
        return 1;
    }

    const QString older = lingora::olderDataFileNote(*data, path);
    if (!older.isEmpty())
        prompts.message(older, title, common::MsgButtons::Ok, common::MsgIcon::Exclamation, common::MsgAnswer::Ok);

    lingora::LngEd window(std::move(*data), prompts, QDir::currentPath());
    prompts.setParent(&window);
    window.show();
    return app.exec();
}
