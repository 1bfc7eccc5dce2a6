#include "testsupport/WiiDisc.h"

#include <QFile>
#include <QRandomGenerator>

namespace testsupport {

QByteArray discHeader(const QString& id, const QByteArray& title)
{
    QByteArray header(4096, '\0');
    header.replace(0, 6, id.toLatin1().left(6));
    const char magic[] = {'\x5D', '\x1C', '\x9E', '\xA3'};
    header.replace(0x18, 4, QByteArray(magic, 4));
    header.replace(0x20, title.left(64).size(), title.left(64));
    return header;
}

bool writeDisc(const QString& path, const QString& id, const QByteArray& title, int dataMiB)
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

bool writeCiso(const QString& path, const QString& id, const QByteArray& title, qint64 blockBytes)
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

} // namespace testsupport
