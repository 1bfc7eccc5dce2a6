/*
 * Checks the line scrambling and the reading and writing of language packs on real files in a
 * temporary folder. Helpers build a pack as bytes, with a plain header and creator line followed
 * by scrambled lines, and the fixture stores it for readLanguagePack. The later tests go the other
 * way: they write a pack, inspect the raw bytes and read it back, or check that a refused write
 * changes nothing.
 */
#include "common/EnglishTexts.h"
#include "common/LanguagePack.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace common;

namespace {

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. On failure the
// line becomes empty and the test goes on, already marked as failed.
QByteArray scrambled(const QString& text)
{
    const auto line = Encrypt(text);
    EXPECT_TRUE(line.has_value()) << text.toStdString();
    return line.value_or(QByteArray());
}

// A pack file from plain lines 1 and 2 and the texts of the later lines (scrambled here).
QByteArray packBytes(const QStringList& later, const QByteArray& creator = "by test")
{
    // Header and creator stay unscrambled; every line, the last one included, ends in CR LF.
    QByteArray out = QByteArray(kPackHeader) + "\r\n" + creator + "\r\n";
    for (const QString& line : later) out += scrambled(line) + "\r\n";
    return out;
}

// Each test gets a new fixture and so its own folder, which QTemporaryDir removes at the end.
class LanguagePackTest : public ::testing::Test {
protected:
    // Stores bytes unchanged, replacing an earlier file of the same name. The file is closed when
    // f goes out of scope, so the contents are complete before the returned path is read.
    QString write(const QByteArray& bytes, const QString& name = QStringLiteral("Test.lng"))
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QTemporaryDir dir;
};

} // namespace

TEST(ScrambleTest, RaisesEveryByteAndBack)
{
    // Each byte is raised by 5: 'A' (0x41) becomes 'F' (0x46) and 'd' becomes 'i'.
    EXPECT_EQ(Encrypt(QStringLiteral("Add")), QByteArray("Fii"));
    EXPECT_EQ(Decrypt("Fii"), "Add");
    EXPECT_EQ(Encrypt(QString()), QByteArray());
    EXPECT_EQ(Decrypt(QByteArray()), QString());
    // Mixes characters of one, two and three UTF-8 bytes and ends in two blanks, which must
    // survive the round trip.
    const QString accented = QStringLiteral("Scan ISO\u00b4s \u20ac \u30c6\u30b9\u30c8  ");
    EXPECT_EQ(Decrypt(*Encrypt(accented)), accented);
    // A character that would scramble into a line end is refused.
    EXPECT_FALSE(Encrypt(QString(QChar(0x08))).has_value());
    // 0x05 raised by 5 is 0x0A, a line feed, just as 0x08 above becomes 0x0D, a carriage return;
    // either would split the line in two.
    EXPECT_FALSE(Encrypt(QString(QChar(0x05))).has_value());
    // A pack from the Windows program: Windows-1252 bytes raised by the shift.
    EXPECT_EQ(Decrypt(QByteArray("Xhfs%NXT\xb9x")), QStringLiteral("Scan ISO\u00b4s"));
    // A byte below the shift cannot come from a scrambled line; it reads as a question mark.
    EXPECT_EQ(Decrypt(QByteArray("F\x02i")), "A?d");
}

TEST_F(LanguagePackTest, ReadsRecordsMarkerAndMessages)
{
    // Lines after the creator are taken in threes, as control, caption and index text, until the
    // marker; from there each line is one message.
    const QString path = write(packBytes({"CmdAdd", "Hinzu", "-1", "OpSort", "Spielname", "2",
                                          kStringsMarker, "Hinzuf\u00fcgen", "", " MB entpackt"},
                                         "Hans \xc2\xb4 Wurst"));
    const auto pack = readLanguagePack(path);
    ASSERT_TRUE(pack.has_value());
    EXPECT_EQ(pack->header, QString::fromUtf8(kPackHeader));
    EXPECT_EQ(pack->creator, QStringLiteral("Hans \u00b4 Wurst"));
    ASSERT_EQ(pack->records.size(), 2u);
    EXPECT_EQ(pack->records[0].control, "CmdAdd");
    EXPECT_EQ(pack->records[0].caption, "Hinzu");
    EXPECT_EQ(pack->records[0].indexText, "-1");
    EXPECT_EQ(pack->records[1].control, "OpSort");
    EXPECT_EQ(pack->records[1].indexText, "2");
    EXPECT_TRUE(pack->hasMarker);
    // The empty line stays in the list; dropping it would move every later message to a wrong
    // number.
    EXPECT_EQ(pack->messages, (QStringList{QStringLiteral("Hinzuf\u00fcgen"), "", " MB entpackt"}));
}

TEST_F(LanguagePackTest, EarlyEndsAndMarkerFirst)
{
    // Marker first: messages only.
    auto pack = readLanguagePack(write(packBytes({kStringsMarker, "A", "B"})));
    ASSERT_TRUE(pack);
    EXPECT_TRUE(pack->records.empty());
    EXPECT_EQ(pack->messages, (QStringList{"A", "B"}));

    // Ends before the marker, inside a record: the whole records are kept, the cut one is not.
    pack = readLanguagePack(write(packBytes({"CmdAdd", "Plus", "-1", "CmdDel", "Weg"})));
    ASSERT_TRUE(pack);
    EXPECT_FALSE(pack->hasMarker);
    // Five lines make one full record and two lines of a second, so only the first counts.
    ASSERT_EQ(pack->records.size(), 1u);
    EXPECT_EQ(pack->records[0].caption, "Plus");
    EXPECT_TRUE(pack->messages.isEmpty());

    // Only the plain lines, only one line, nothing at all.
    for (const QByteArray& bytes : {QByteArray("header\r\ncreator\r\n"), QByteArray("header"), QByteArray()}) {
        // Every pass overwrites the same Test.lng. Even an empty file gives a pack, unlike a
        // missing one, which gives nullopt.
        pack = readLanguagePack(write(bytes));
        ASSERT_TRUE(pack);
        EXPECT_TRUE(pack->records.empty());
        EXPECT_FALSE(pack->hasMarker);
    }
    pack = readLanguagePack(write("header"));
    EXPECT_EQ(pack->header, "header");
    EXPECT_EQ(pack->creator, "");
}

TEST_F(LanguagePackTest, AtMostEveryMessageAndLineEndsOfAnyKind)
{
    QStringList later{kStringsMarker};
    // Seven lines more than the limit follow the marker. They are numbered from 0, so the last one
    // kept is kMessageCount - 1.
    for (std::size_t i = 0; i < kMessageCount + 7; ++i) later << QStringLiteral("m%1").arg(i);
    auto pack = readLanguagePack(write(packBytes(later)));
    ASSERT_TRUE(pack);
    ASSERT_EQ(pack->messages.size(), static_cast<qsizetype>(kMessageCount));
    EXPECT_EQ(pack->messages.last(), QStringLiteral("m%1").arg(kMessageCount - 1));

    // LF-only lines and a last line without a line end read the same; a final line end adds
    // no empty message.
    const QByteArray lf = "h\ncreator\n" + scrambled(kStringsMarker) + "\n" + scrambled("x") + "\n" +
                          scrambled("y");
    pack = readLanguagePack(write(lf));
    ASSERT_TRUE(pack);
    EXPECT_EQ(pack->creator, "creator");
    EXPECT_EQ(pack->messages, (QStringList{"x", "y"}));
    pack = readLanguagePack(write(lf + "\r\n"));
    EXPECT_EQ(pack->messages, (QStringList{"x", "y"}));
    // An empty scrambled line is an empty message in its place.
    pack = readLanguagePack(write(lf + "\r\n\r\n" + scrambled("z") + "\r\n"));
    // The first CR LF ends the line of "y" and the second is an empty line of its own, hence the
    // empty message before "z".
    EXPECT_EQ(pack->messages, (QStringList{"x", "y", "", "z"}));
}

TEST_F(LanguagePackTest, GarbageLongLinesAndMissingFiles)
{
    EXPECT_FALSE(readLanguagePack(dir.filePath("absent.lng")).has_value());
    // A folder is refused in the same way as a missing file.
    EXPECT_FALSE(readLanguagePack(dir.path()).has_value());

    QByteArray garbage;
    // The fixed seed gives the same bytes on every run. The unsigned arithmetic wraps at 32 bits,
    // and the top byte is used because the low bits of such a generator repeat after short cycles.
    quint32 x = 12345;
    for (int i = 0; i < 200000; ++i) {
        x = x * 1103515245u + 12345u;
        garbage.append(static_cast<char>(x >> 24));
    }
    const auto pack = readLanguagePack(write(garbage));
    ASSERT_TRUE(pack.has_value());
    // Random bytes may contain any number of line ends, so only the upper bound can be checked.
    EXPECT_LE(pack->messages.size(), static_cast<qsizetype>(kMessageCount));

    const QString longCaption(40000, QLatin1Char('W'));
    const auto longPack = readLanguagePack(write(packBytes({"CmdAdd", longCaption, "-1", kStringsMarker})));
    ASSERT_TRUE(longPack);
    ASSERT_EQ(longPack->records.size(), 1u);
    EXPECT_EQ(longPack->records[0].caption, longCaption);
}

TEST_F(LanguagePackTest, WriteThenReadGivesThePackBack)
{
    // The header is left unset here, yet the file must begin with kPackHeader, so the writer has
    // to supply it.
    LanguagePackData pack;
    pack.creator = QStringLiteral("J\u00fcrgen \u00b4 2024");
    // The blank at the end of the second caption must come back too; trimming on either side would
    // fail the comparison below.
    pack.records = {{"CmdAdd", "Hinzuf\u00fcgen", "-1"}, {"OpSort", "Gr\u00f6\u00dfe ", "1"}};
    pack.hasMarker = true;
    for (std::size_t i = 0; i < kMessageCount; ++i) pack.messages << QString::fromUtf8(kEnglishMessages[i]);
    // One text that differs from the English table, so a reader that merely returned the built-in
    // messages would fail.
    pack.messages[10] = QStringLiteral("Nicht genug Platz auf ");

    const QString path = dir.filePath("Deutsch.lng");
    QString error;
    ASSERT_TRUE(writeLanguagePack(path, pack, &error)) << error.toStdString();

    QFile raw(path);
    // Opened without the Text flag, so that CR LF is not translated and can be counted.
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray bytes = raw.readAll();
    EXPECT_TRUE(bytes.startsWith(QByteArray(kPackHeader) + "\r\n" + pack.creator.toUtf8() + "\r\n"));
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    // The line ends on both sides prove that the marker stands on a line of its own.
    EXPECT_TRUE(bytes.contains("\r\n" + scrambled(kStringsMarker) + "\r\n"));
    // 2 plain lines, 2 records of 3, the marker, every message.
    EXPECT_EQ(bytes.count("\r\n"), static_cast<qsizetype>(2 + 6 + 1 + kMessageCount));

    const auto back = readLanguagePack(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->creator, pack.creator);
    ASSERT_EQ(back->records.size(), 2u);
    EXPECT_EQ(back->records[1].caption, QStringLiteral("Gr\u00f6\u00dfe "));
    EXPECT_EQ(back->records[1].indexText, "1");
    EXPECT_TRUE(back->hasMarker);
    EXPECT_EQ(back->messages, pack.messages);
}

TEST_F(LanguagePackTest, RefusedWriteLeavesTheOldFile)
{
    const QString path = write("old contents", "Keep.lng");
    LanguagePackData pack;
    // The escape \b is 0x08, which scrambles into a carriage return, so the caption cannot be
    // stored.
    pack.records = {{"CmdAdd", QStringLiteral("bad\bcaption"), "-1"}};
    QString error;
    EXPECT_FALSE(writeLanguagePack(path, pack, &error));
    EXPECT_FALSE(error.isEmpty());
    pack.records.clear();
    // The creator line is written plain, so a line feed in it would push every following line out
    // of place.
    pack.creator = "two\nlines";
    EXPECT_FALSE(writeLanguagePack(path, pack, &error));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "old contents");
    // Finding only Keep.lng shows that neither refused write left a temporary file behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"Keep.lng"});

    // The parent folder does not exist, and the write has to fail with a reason.
    EXPECT_FALSE(writeLanguagePack(dir.filePath("no/such/folder/x.lng"), LanguagePackData{}, &error));
    EXPECT_FALSE(error.isEmpty());
}
