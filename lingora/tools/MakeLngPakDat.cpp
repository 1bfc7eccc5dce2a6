// Writes Lingora's data file LngPakDat.dat from Kestrom's built-in texts, at build time.
// Usage: lingora_make_data OUTPUT

#include "lingora/DataFile.h"

#include <QSaveFile>
#include <QString>

#include <cstdio>

// Builds the data lines, scrambles them and writes the result to OUTPUT, going on only while each
// step succeeds; wrong usage exits with 2, a failed step with 1.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "Usage: lingora_make_data OUTPUT\n");
        return 2;
    }
    QString error;
    const QStringList lines = lingora::makeDataFileLines(&error);
    if (lines.isEmpty()) {
        std::fprintf(stderr, "lingora_make_data: %s\n", error.toUtf8().constData());
        return 1;
    }
    const auto contents = lingora::scrambleDataFile(lines, &error);
    if (!contents) {
        std::fprintf(stderr, "lingora_make_data: %s\n", error.toUtf8().constData());
        return 1;
    }
    QSaveFile file(QString::fromLocal8Bit(argv[1]));
    // QSaveFile replaces the target only on commit(), so a failed or short write leaves an
    // existing data file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(*contents) != contents->size() ||
        !file.commit()) {
        std::fprintf(stderr, "lingora_make_data: cannot write %s: %s\n", argv[1],
                     file.errorString().toUtf8().constData());
        return 1;
    }
    return 0;
}
