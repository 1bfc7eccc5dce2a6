/*
 * Builds the raw material for tests that need WBFS drives: synthetic disc files, sparse image
 * files and a Drives.txt that gives them letters. An image starts as an empty file from
 * makePlainImage, is formatted by the built tool through runProgram, and then takes the discs one
 * by one. Nothing becomes a drive until attach has added its line. Everything lives in one
 * temporary folder, which goes away with its TestAppFolder.
 */
#include "DriveTestSupport.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

namespace kestrom::test {

namespace {

constexpr qint64 kMiB = 1024 * 1024;

bool writeDisc(const QString& path, const TestDisc& disc)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray header(4096, '\0');
    // Six bytes are taken out whatever goes in, so the ID must have six characters to keep the
    // magic at 0x18.
    header.replace(0, 6, disc.id.toLatin1().left(6));
    const char magic[] = {'\x5D', '\x1C', '\x9E', '\xA3'};
    header.replace(0x18, 4, QByteArray(magic, 4));
    const QByteArray title = disc.title.toLatin1().left(64);
    header.replace(0x20, title.size(), title);
    if (f.write(header) != header.size())
        return false;
    if (disc.dataMiB > 0) {
        // Seeking past the header leaves a gap that reads as zeros. With dataMiB at 0 the file
        // stays 4096 bytes long.
        f.seek(kMiB);
        QByteArray data(static_cast<qsizetype>(disc.dataMiB) * kMiB, '\0');
        // Seeding from the ID gives the same disc the same bytes again.
        QRandomGenerator random(static_cast<quint32>(qHash(disc.id)));
        random.fillRange(reinterpret_cast<quint32*>(data.data()),
                         static_cast<qsizetype>(data.size() / static_cast<qsizetype>(sizeof(quint32))));
        if (f.write(data) != data.size())
            return false;
    }
    return true;
}

} // namespace

QString builtTool()
{
    return QStringLiteral(KESTROM_APP_DIR "/wbfs_win");
}

QString runProgram(const QString& program, const QStringList& arguments, bool* ok)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // False after two minutes, and also when the program could not be started; *ok is then false
    // too.
    const bool finished = process.waitForFinished(120000);
    const QString output = QString::fromLocal8Bit(process.readAll());
    *ok = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return output;
}

// path_ is built from dir_, so dir_ must stay declared before it.
TestAppFolder::TestAppFolder() : path_(dir_.path() + QLatin1Char('/')) {}

bool TestAppFolder::copyRealTool()
{
    // QFile::copy does not overwrite, so this fails if the folder already holds a wbfs_win.
    return QFile::copy(builtTool(), file(QStringLiteral("wbfs_win")));
}

bool TestAppFolder::writeFakeTool(const QByteArray& script)
{
    QFile f(file(QStringLiteral("wbfs_win")));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(script) != script.size())
        return false;
    f.close();
    return f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QString TestAppFolder::makeWbfsImage(const QString& name, int sizeMiB, const std::vector<TestDisc>& discs)
{
    if (!makePlainImage(name, sizeMiB))
        return QStringLiteral("cannot make ") + name;
    bool ok = false;
    // Uses the tool of the build tree, so images can be made in a folder that has no wbfs_win.
    QString output = runProgram(builtTool(), {file(name), QStringLiteral("init")}, &ok);
    if (!ok)
        return QStringLiteral("init: ") + output;
    for (const TestDisc& disc : discs) {
        const QString discPath = file(disc.id + QStringLiteral(".iso"));
        if (!writeDisc(discPath, disc))
            return QStringLiteral("cannot write ") + discPath;
        output = runProgram(builtTool(), {file(name), QStringLiteral("add"), discPath}, &ok);
        // Removed before the result is looked at, so a failed add leaves no disc file behind.
        QFile::remove(discPath);
        if (!ok)
            return QStringLiteral("add: ") + output;
    }
    return QString();
}

bool TestAppFolder::makePlainImage(const QString& name, int sizeMiB)
{
    QFile f(file(name));
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.resize(sizeMiB * kMiB);
}

bool TestAppFolder::attach(QChar letter, const QString& imageName)
{
    QFile f(file(QStringLiteral("Drives.txt")));
    if (!f.open(QIODevice::Append))
        return false;
    const QByteArray line = QString(letter).toLatin1() + ": " + QFile::encodeName(file(imageName)) + "\n";
    return f.write(line) == line.size();
}

} // namespace kestrom::test
