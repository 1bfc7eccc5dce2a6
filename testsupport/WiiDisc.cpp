/*
 * Makes the image files that tests use as discs and drives. The disc images share the header built
 * by discHeader: writeDisc and writeCiso write it through QFile and return false on a failed open
 * or write, while makeDisc builds the whole image in memory, writes it out and hands the bytes
 * back. makeWbfsImage makes a drive instead, by running a tool on a sparse file.
 */
#include "testsupport/WiiDisc.h"

#include <QFile>
#include <QRandomGenerator>

#include "testsupport/Files.h"
#include "testsupport/Programs.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <random>

namespace testsupport {

QByteArray discHeader(const QString& id, const QByteArray& title)
{
    QByteArray header(4096, '\0');
    // replace takes out six bytes and puts in what it is given, so an ID shorter than six
    // characters would leave the header under 4096 bytes.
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
        // Seeking past the header leaves a gap up to 1 MiB that reads as zeros.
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
    // The block size is stored lowest byte first: 0x200000 becomes 00 00 20 00.
    for (int b = 0; b < 4; ++b)
        head[4 + b] = static_cast<char>((blockSize >> (8 * b)) & 0xFF);
    // The block map starts at byte 8, one byte per block; the zeros after it mark the other blocks
    // as not stored.
    head[8] = 1;
    QByteArray block = discHeader(id, title);
    // A blockBytes of 10000 pads the 4096-byte header with 5904 zeros, while 1000 cuts the header
    // itself short.
    if (blockBytes > block.size())
        block.append(QByteArray(static_cast<qsizetype>(blockBytes) - block.size(), '\0'));
    else
        block.truncate(static_cast<qsizetype>(blockBytes));
    return f.write(head) == head.size() && f.write(block) == block.size();
}

std::vector<unsigned char> makeDisc(const std::string& path, const std::string& id, const std::string& title,
                                    std::uint64_t size,
                                    const std::vector<std::pair<std::uint64_t, std::uint64_t>>& fill,
                                    unsigned seed)
{
    std::vector<unsigned char> disc(size, 0);
    std::mt19937 random(seed);
    // A range reaching past the end is cut at size. Setting the lowest bit keeps filled bytes from
    // being zero, so they can be told from the untouched rest.
    for (const auto& [offset, length] : fill)
        for (std::uint64_t i = offset; i < offset + length && i < size; ++i)
            disc[i] = static_cast<unsigned char>(random() | 1);
    // The header goes over the fill; the partition tables at 0x40000 stay as filled (zero
    // unless a test fills them on purpose).
    const QByteArray header = discHeader(QString::fromLatin1(id.data(), static_cast<qsizetype>(id.size())),
                                         QByteArray(title.data(), static_cast<qsizetype>(title.size())));
    // 0x60 bytes take in the ID, the magic and the title (0x20 plus 64); a smaller disc gets as
    // much as fits.
    std::memcpy(disc.data(), header.constData(), std::min<std::uint64_t>(size, 0x60));
    if (size > 0x40020)
        std::memset(disc.data() + 0x40000, 0, 0x20);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(disc.data()), static_cast<std::streamsize>(disc.size()));
    return disc;
}

// The file has to be there at its full size before init runs on it; a nonzero exit code becomes
// false.
bool makeWbfsImage(const std::string& path, std::uint64_t size)
{
    makeSparseFile(path, size);
    return runTool({path, "init"}).exitCode == 0;
}

} // namespace testsupport
