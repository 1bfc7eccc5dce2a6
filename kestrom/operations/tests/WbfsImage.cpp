/*
 * Builds WBFS images for tests by running truncate and wwt on files in a temporary folder. The
 * constructor must succeed before discs are added, removed or listed, since those calls hand its
 * path to wwt. Reading and writing bytes bypasses wwt and opens the image file directly for each
 * call.
 */
#include "WbfsImage.h"

#include "testsupport/Programs.h"

#include <QFile>

namespace kestrom::test {

int runProgram(const QString& program, const QStringList& args, QString* output)
{
    // Standard output alone is captured, so error messages cannot mix with the list that titleOf
    // parses.
    return testsupport::runProgram(program, args, output, testsupport::ProgramOutput::StandardOnly);
}

WbfsImage::WbfsImage(const QString& size, const QStringList& formatArgs)
{
    // Each early return leaves valid_ false; only a successful FORMAT sets it.
    if (!dir_.isValid()) return;
    path_ = dir_.filePath(QStringLiteral("part.wbfs"));
    QFile file(path_);
    if (!file.open(QIODevice::WriteOnly)) return;
    file.close();
    if (runProgram(QStringLiteral("truncate"), {QStringLiteral("-s"), size, path_}) != 0) return;
    QStringList args{QStringLiteral("FORMAT"), QStringLiteral("--force"), QStringLiteral("-q")};
    args << formatArgs << path_;
    valid_ = runProgram(QStringLiteral("wwt"), args) == 0;
}

bool WbfsImage::addDisc(const QString& id, const QByteArray& title)
{
    QByteArray disc(4 * 32768, '\0');
    const QByteArray idBytes = id.toLatin1();
    disc.replace(0, idBytes.size(), idBytes);
    const char magic[] = {'\x5D', '\x1C', '\x9E', '\xA3'};
    disc.replace(0x18, 4, QByteArray(magic, 4));
    disc.replace(0x20, title.size(), title);
    // The disc's number, padded to eight digits, makes the contents differ even when ID and title
    // repeat: the second disc gets "00000001".
    disc.replace(0x1000, 8, QByteArray::number(discs_).rightJustified(8, '0'));
    const QString discPath = dir_.filePath(QStringLiteral("disc%1.iso").arg(discs_++));
    QFile file(discPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(disc) != disc.size()) return false;
    file.close();
    return runProgram(QStringLiteral("wwt"), {QStringLiteral("ADD"), QStringLiteral("-q"), QStringLiteral("--part"),
                                              path_, QStringLiteral("--raw"), discPath}) == 0;
}

bool WbfsImage::removeDisc(const QString& id)
{
    return runProgram(QStringLiteral("wwt"), {QStringLiteral("REMOVE"), QStringLiteral("-q"),
                                              QStringLiteral("--part"), path_, id}) == 0;
}

QString WbfsImage::list() const
{
    QString out;
    runProgram(QStringLiteral("wwt"), {QStringLiteral("LIST"), QStringLiteral("--part"), path_}, &out);
    return out;
}

QString WbfsImage::titleOf(const QString& id) const
{
    const QStringList lines = list().split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        // The blank after the ID is part of the match, so a longer word that merely begins with
        // the ID is not taken for it.
        if (line.startsWith(id + QLatin1Char(' '))) return line.mid(id.size()).trimmed();
    }
    return QString();
}

QByteArray WbfsImage::readBytes(qint64 offset, qint64 length) const
{
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(offset)) return QByteArray();
    // Near the end of the file this can return fewer bytes than asked for.
    return file.read(length);
}

bool WbfsImage::writeBytes(qint64 offset, const QByteArray& data)
{
    QFile file(path_);
    // ReadWrite keeps the existing contents; WriteOnly alone would truncate the image before the
    // bytes are written.
    if (!file.open(QIODevice::ReadWrite) || !file.seek(offset)) return false;
    return file.write(data) == data.size();
}

} // namespace kestrom::test
