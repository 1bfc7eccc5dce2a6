// Writes the two files every Homebrew Channel folder gets, into the folder named on the command
// line: boot.dol, the program the Homebrew Channel starts, and icon.png, the 128 x 48 picture
// it lists. A build tool; what it writes ships in the application folder's HBC/.
//
// boot.dol is a Wii executable (DOL: a 256-byte big-endian header of section offsets, load
// addresses and sizes, then the sections) with one text section of PowerPC code. It returns to
// the Homebrew Channel through the channel's reload stub at 0x80001800 (when the stub's
// "STUBHAXX" signature is there) and otherwise waits in a loop. It starts no game: a user with
// a game loader puts that loader's boot.dol in HBC/ and every folder made afterwards gets it.
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QRadialGradient>
#include <QSaveFile>
#include <QtEndian>

#include <array>
#include <cstdint>
#include <cstdio>

namespace {

constexpr std::uint32_t kLoadAddress = 0x80004000;  // where libogc programs start as well
constexpr int kHeaderSize = 0x100;
// The code is padded with no-operations to a 4 KiB file, the smallest that disc tools
// (wit DUMP) recognise as a DOL.
constexpr int kFileSize = 0x1000;
constexpr std::uint32_t kNop = 0x60000000;

// lis r3,0x8000; lwz r4,0x1804(r3); lis/ori r5,"STUB"; cmpw; bne hang; lwz r4,0x1808(r3);
// lis/ori r5,"HAXX"; cmpw; bne hang; ori r3,r3,0x1800; mtctr r3; bctr; hang: b hang.
constexpr std::array<std::uint32_t, 16> kCode = {
    0x3C608000, 0x80831804, 0x3CA05354, 0x60A55542, 0x7C042800, 0x40820024,
    0x80831808, 0x3CA04841, 0x60A55858, 0x7C042800, 0x40820010,
    0x60631800, 0x7C6903A6, 0x4E800420, 0x48000000, kNop};

void putWord(QByteArray& bytes, int offset, std::uint32_t value)
{
    qToBigEndian(value, bytes.data() + offset);
}

QByteArray loaderDol()
{
    QByteArray dol(kHeaderSize, '\0');
    for (std::size_t i = 0; i < (kFileSize - kHeaderSize) / 4; ++i) {
        char be[4];
        qToBigEndian(i < kCode.size() ? kCode[i] : kNop, be);
        dol.append(be, 4);
    }
    const auto textSize = static_cast<std::uint32_t>(kFileSize - kHeaderSize);
    putWord(dol, 0x00, kHeaderSize);     // text section 0: file offset
    putWord(dol, 0x48, kLoadAddress);    // load address
    putWord(dol, 0x90, textSize);        // size
    putWord(dol, 0xD8, kLoadAddress + textSize);  // an empty BSS right after the code
    putWord(dol, 0xDC, 0);
    putWord(dol, 0xE0, kLoadAddress);    // entry point
    return dol;
}

// A disc on a blue ground, drawn from shapes alone (no fonts needed at build time).
QByteArray iconPng()
{
    QImage image(128, 48, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1E, 0x5A, 0x9C));
    p.drawRoundedRect(QRectF(1, 1, 126, 46), 8, 8);
    QRadialGradient disc(QPointF(64, 24), 21);
    disc.setColorAt(0.0, QColor(0xF4, 0xF4, 0xF4));
    disc.setColorAt(1.0, QColor(0xA8, 0xB4, 0xC4));
    p.setBrush(disc);
    p.drawEllipse(QPointF(64, 24), 21, 21);
    p.setBrush(QColor(0x1E, 0x5A, 0x9C));
    p.drawEllipse(QPointF(64, 24), 5, 5);
    p.setBrush(QColor(0xFF, 0xFF, 0xFF, 0xC0));
    for (int i = 0; i < 3; ++i) {
        p.drawRect(QRectF(14 + i * 8, 18, 5, 12));
        p.drawRect(QRectF(94 + i * 8, 18, 5, 12));
    }
    p.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "Usage: make_hbc_files FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QByteArray png = iconPng();
    if (!QDir().mkpath(folder) || png.isEmpty() || !writeFile(folder + QStringLiteral("/boot.dol"), loaderDol())
        || !writeFile(folder + QStringLiteral("/icon.png"), png)) {
        std::fprintf(stderr, "make_hbc_files: cannot write into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
