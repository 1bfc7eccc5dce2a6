/*
 * Fills a temporary application folder with programs, images and the Drives.txt list for tests.
 * setUpDrive runs the whole chain: copy the tool, make and fill an image, then attach it to a
 * letter. Functions that report errors as text return an empty string for success. Images are
 * always made and listed with the tool from builtTool(), so a fake tool in the folder does not
 * affect them.
 */
#include "testsupport/AppFolder.h"

#include "testsupport/Files.h"
#include "testsupport/Programs.h"
#include "testsupport/WiiDisc.h"

#include <QDir>
#include <QFile>

namespace testsupport {

// path_ is built from dir_, so dir_ must be declared before it in the class.
AppFolder::AppFolder() : path_(dir_.path() + QLatin1Char('/')) {}

bool AppFolder::copyRealTool() const
{
    // QFile::copy does not overwrite. If the folder already holds a wbfs_win, this returns false,
    // and setUpDrive then stops with an error.
    return QFile::copy(builtTool(), file(QStringLiteral("wbfs_win")));
}

bool AppFolder::copyRealUnrar() const
{
    const QString built = QStringLiteral(KESTROM_APP_DIR) + QLatin1Char('/');
    return QFile::copy(built + QStringLiteral("unrar"), file(QStringLiteral("unrar")))
           && QFile::copy(built + QStringLiteral("unrar.so"), file(QStringLiteral("unrar.so")));
}

bool AppFolder::writeFakeTool(const QByteArray& script) const
{
    QFile f(file(QStringLiteral("wbfs_win")));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(script) != script.size())
        return false;
    // The file must be closed before it is run: closing writes out the buffer, and Linux refuses
    // to run a file that is open for writing.
    f.close();
    return f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

bool AppFolder::makePlainImage(const QString& name, int sizeMiB) const
{
    QFile f(file(name));
    // Truncating first drops old contents, and resize then extends the file with zeros without
    // writing them one by one.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.resize(sizeMiB * kMiB);
}

QString AppFolder::makeWbfsImage(const QString& name, int sizeMiB, const std::vector<TestDisc>& discs) const
{
    if (!makePlainImage(name, sizeMiB))
        return QStringLiteral("cannot make ") + name;
    QString output;
    if (runProgram(builtTool(), {file(name), QStringLiteral("init")}, &output) != 0)
        return QStringLiteral("init: ") + output;
    for (const TestDisc& disc : discs) {
        const QString discPath = file(disc.id + QStringLiteral(".iso"));
        if (!writeDisc(discPath, disc.id, disc.title.toLatin1(), disc.dataMiB))
            return QStringLiteral("cannot write ") + discPath;
        // The disc file is removed before the result is looked at, so a failed add does not leave
        // it behind.
        output = addToImage(name, discPath);
        QFile::remove(discPath);
        if (!output.isEmpty())
            return QStringLiteral("add: ") + output;
    }
    return QString();
}

QString AppFolder::addToImage(const QString& name, const QString& discPath) const
{
    QString output;
    // A failure without output needs a text of its own, since an empty string would mean success.
    if (runProgram(builtTool(), {file(name), QStringLiteral("add"), discPath}, &output) != 0)
        return output.isEmpty() ? QStringLiteral("add failed") : output;
    return QString();
}

QStringList AppFolder::idsOn(const QString& name) const
{
    QStringList ids;
    QString output;
    runProgram(builtTool(), {file(name), QStringLiteral("list")}, &output);
    for (const QString& line : output.split(QStringLiteral("\r\n"))) {
        // The dashed line closes the list of discs, and what follows it is not an entry.
        if (line.startsWith(QLatin1String("------------")))
            break;
        // The ID is the first six characters. The message for an empty image is longer than that
        // and would otherwise pass as the ID "wbfs i".
        if (line.size() >= 6 && line != QLatin1String("wbfs is empty"))
            ids << line.left(6);
    }
    return ids;
}

QString AppFolder::setUpDrive(QChar letter, const std::vector<TestDisc>& discs) const
{
    if (!copyRealTool())
        return QStringLiteral("no built wbfs_win");
    const QString image = QStringLiteral("drive-%1.img").arg(letter);
    const QString error = makeWbfsImage(image, 256, discs);
    if (!error.isEmpty())
        return error;
    return attach(letter, image) ? QString() : QStringLiteral("cannot write Drives.txt");
}

bool AppFolder::attach(QChar letter, const QString& image) const
{
    QFile f(file(QStringLiteral("Drives.txt")));
    // Appending keeps the lines of drives attached earlier.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const QString imagePath = QDir::isAbsolutePath(image) ? image : file(image);
    // Letter E with image drive-E.img gives "E: ", the full path and a line end. encodeName writes
    // the path in the bytes the file system uses.
    const QByteArray line = QString(letter).toLatin1() + ": " + QFile::encodeName(imagePath) + "\n";
    return f.write(line) == line.size();
}

QString AppFolder::folder(const QString& name) const
{
    // mkpath also makes missing parents and accepts a folder that is already there, so repeated
    // calls do no harm.
    QDir().mkpath(file(name));
    return file(name) + QLatin1Char('/');
}

QByteArray AppFolder::read(const QString& name) const
{
    return readFile(file(name));
}

} // namespace testsupport
