#include "kestrom/tool/OutputDecoder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using kestrom::OutputDecoder;

QString decodeWhole(const QByteArray& bytes)
{
    OutputDecoder decoder;
    QString text = decoder.decode(bytes);
    return text + decoder.flush();
}

TEST(OutputDecoder, CharactersSplitAtAnyByteComeOutWhole)
{
    // One-, two-, three- and four-byte characters (a, ä, €, an emoji) with text around them.
    const QByteArray text = QByteArray("a\xc3\xa4-\xe2\x82\xac-\xf0\x9f\x98\x80z");
    const QString expected = QString::fromUtf8(text);
    for (qsizetype cut = 0; cut <= text.size(); ++cut) {
        for (qsizetype cut2 = cut; cut2 <= text.size(); ++cut2) {
            OutputDecoder decoder;
            QString out = decoder.decode(text.left(cut));
            out += decoder.decode(text.mid(cut, cut2 - cut));
            out += decoder.decode(text.mid(cut2));
            out += decoder.flush();
            ASSERT_EQ(out, expected) << "cuts at " << cut << " and " << cut2;
        }
    }
}

TEST(OutputDecoder, HoldsBackOnlyAnUnfinishedCharacter)
{
    OutputDecoder decoder;
    EXPECT_EQ(decoder.decode("ab\xe2\x82"), "ab");
    EXPECT_EQ(decoder.decode("\xac"), QString::fromUtf8("\xe2\x82\xac"));
    // A cut-off character at the very end is not lost: it reads as 8-bit characters.
    EXPECT_EQ(decoder.decode("x\xc3"), "x");
    EXPECT_EQ(decoder.flush(), QString::fromUtf8("\xc3\x83"));
    EXPECT_EQ(decoder.flush(), QString());
}

TEST(OutputDecoder, BytesThatAreNotUtf8ReadAsWindows1252)
{
    struct Case {
        QByteArray bytes;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"caf\xe9", QString::fromUtf8("caf\xc3\xa9")},                        // Latin-1 é
        {"\x80 \x9f", QString::fromUtf8("\xe2\x82\xac \xc5\xb8")},           // € and Ÿ of Windows-1252
        {"\xc0\x80", QString::fromUtf8("\xc3\x80\xe2\x82\xac")},             // overlong NUL
        {"\xed\xa0\x80", QString::fromUtf8("\xc3\xad\xc2\xa0\xe2\x82\xac")}, // surrogate
        {"\xf4\x90\x80\x80", QString::fromUtf8("\xc3\xb4\xc2\x90\xe2\x82\xac\xe2\x82\xac")}, // past U+10FFFF
        {"\xe2\x82x", QString::fromUtf8("\xc3\xa2\xe2\x80\x9ax")},           // broken off by a letter
        {QByteArray("a\0b", 3), QStringView(u"a\0b", 3).toString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decodeWhole(c.bytes), c.expected) << c.bytes.toHex().constData();
}

} // namespace
