#pragma once
// Fixtures for window tests of the ISO list and the add run: a temporary application folder with
// the real wbfs_win (or a fake script in its place), WBFS image files attached through
// Drives.txt, and small synthetic Wii discs as ISO and CISO files. Header only, so that it needs
// nothing beyond Qt Core and can be shared by the tests of several folders.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace kestrom::isotest {

inline constexpr qint64 kMiB = 1024 * 1024;

// The first bytes of a Wii disc: ID at 0, the Wii magic at 0x18, the title at 0x20 (Windows-1252).
inline QByteArray discHeader(const QString& id, const QByteArray& title)
{
    QByteArray header(4096, '\0');
    header.replace(0, 6, id.toLatin1().left(6));
    const char magic[] = {'\x5D', '\x1C', '\x9E', '\xA3'};
    header.replace(0x18, 4, QByteArray(magic, 4));
    header.replace(0x20, title.left(64).size(), title.left(64));
    return header;
}

// A synthetic disc image: the header, then dataMiB of random bytes from 1 MiB on, so that the
// game takes that much more room on a drive.
inline bool writeDisc(const QString& path, const QString& id, const QByteArray& title, int dataMiB = 0)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray header = discHeader(id, title);
    if (f.write(header) != header.size())
        return false;
    if (dataMiB > 0) {
        f.seek(kMiB);
        QByteArray data(static_cast<qsizetype>(dataMiB) * kMiB, '\0');
        QRandomGenerator random(static_cast<quint32>(qHash(id)));
        random.fillRange(reinterpret_cast<quint32*>(data.data()),
                         static_cast<qsizetype>(data.size() / static_cast<qsizetype>(sizeof(quint32))));
        if (f.write(data) != data.size())
            return false;
    }
    return true;
}

// A CISO file: the 32 KiB header ("CISO", block size 2 MiB, block 0 stored), then block 0 whose
// first bytes are the disc header. extraBytes of padding follow the disc header, so the file's
// size can be chosen.
inline bool writeCiso(const QString& path, const QString& id, const QByteArray& title, qint64 blockBytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray head(0x8000, '\0');
    head.replace(0, 4, "CISO");
    const quint32 blockSize = 2 * 1024 * 1024;
    for (int b = 0; b < 4; ++b)
        head[4 + b] = static_cast<char>((blockSize >> (8 * b)) & 0xFF);
    head[8] = 1;
    QByteArray block = discHeader(id, title);
    if (blockBytes > block.size())
        block.append(QByteArray(static_cast<qsizetype>(blockBytes) - block.size(), '\0'));
    else
        block.truncate(static_cast<qsizetype>(blockBytes));
    return f.write(head) == head.size() && f.write(block) == block.size();
}

inline QString builtTool()
{
    return QStringLiteral(KESTROM_APP_DIR "/wbfs_win");
}

// Runs a program without a shell; its joined output. ok tells whether it exited with 0.
inline QString run(const QString& program, const QStringList& arguments, bool* ok = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    const bool finished = process.waitForFinished(120000);
    if (ok != nullptr)
        *ok = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return QString::fromLocal8Bit(process.readAll());
}

// A temporary application folder for a window under test.
class AppFolder {
public:
    AppFolder() : path_(dir_.path() + QLatin1Char('/')) {}

    bool isValid() const { return dir_.isValid(); }
    // Ends in "/".
    const QString& path() const { return path_; }
    QString file(const QString& name) const { return path_ + name; }

    // A copy of the built tool: it resolves drive letters through the Drives.txt beside it.
    bool copyRealTool() const { return QFile::copy(builtTool(), file(QStringLiteral("wbfs_win"))); }

    // An executable shell script named wbfs_win in place of the real tool.
    bool writeFakeTool(const QByteArray& script) const
    {
        QFile f(file(QStringLiteral("wbfs_win")));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(script) != script.size())
            return false;
        f.close();
        return f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // A sparse WBFS image of sizeMiB formatted by the real tool; empty text on success.
    QString makeWbfsImage(const QString& name, int sizeMiB) const
    {
        QFile f(file(name));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || !f.resize(sizeMiB * kMiB))
            return QStringLiteral("cannot make ") + name;
        f.close();
        bool ok = false;
        const QString output = run(builtTool(), {file(name), QStringLiteral("init")}, &ok);
        return ok ? QString() : output;
    }

    // Adds an image to a WBFS image file with the real tool; empty text on success.
    QString addToImage(const QString& name, const QString& discPath) const
    {
        bool ok = false;
        const QString output = run(builtTool(), {file(name), QStringLiteral("add"), discPath}, &ok);
        return ok ? QString() : output;
    }

    // The IDs the real tool lists for a WBFS image file, in slot order.
    QStringList idsOn(const QString& name) const
    {
        QStringList ids;
        const QString output = run(builtTool(), {file(name), QStringLiteral("list")});
        for (const QString& line : output.split(QStringLiteral("\r\n"))) {
            if (line.startsWith(QLatin1String("------------")))
                break;
            if (line.size() >= 6 && line != QLatin1String("wbfs is empty"))
                ids << line.left(6);
        }
        return ids;
    }

    bool attach(QChar letter, const QString& imageName) const
    {
        QFile f(file(QStringLiteral("Drives.txt")));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
            return false;
        const QByteArray line = QString(letter).toLatin1() + ": " + file(imageName).toUtf8() + "\n";
        return f.write(line) == line.size();
    }

    // A sub-folder of the application folder, made when missing; ends in "/".
    QString folder(const QString& name) const
    {
        QDir().mkpath(file(name));
        return file(name) + QLatin1Char('/');
    }

    QByteArray read(const QString& name) const
    {
        QFile f(file(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private:
    QTemporaryDir dir_;
    QString path_;
};

} // namespace kestrom::isotest
