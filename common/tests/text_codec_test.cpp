#include "common/TextCodec.h"

#include <gtest/gtest.h>

using namespace common;

TEST(Windows1252Test, EveryByteDecodesAndEncodesBack)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b) all.append(static_cast<char>(b));
    const QString text = fromWindows1252(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(text[0x80], QChar(0x20AC));
    EXPECT_EQ(text[0x92], QChar(0x2019));
    EXPECT_EQ(text[0x9F], QChar(0x0178));
    EXPECT_EQ(text[0xB4], QChar(0x00B4));
    EXPECT_EQ(text[0x81], QChar(0x0081));
    const auto back = toWindows1252(text);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, all);
}

TEST(Windows1252Test, RefusesCharactersWithoutASingleByteCode)
{
    EXPECT_EQ(toWindows1252(QStringLiteral("Pok\u00e9mon \u2013 \u20ac5")),
              QByteArray("Pok\xe9mon \x96 \x80" "5"));
    EXPECT_FALSE(toWindows1252(QStringLiteral("\u30de\u30ea\u30aa")).has_value());
    // C1 controls that 1252 uses for other characters are not encodable as themselves.
    EXPECT_FALSE(toWindows1252(QString(QChar(0x0080))).has_value());
    EXPECT_FALSE(toWindows1252(QStringLiteral("ok \U0001F600")).has_value());
    EXPECT_EQ(firstNonWindows1252(QStringLiteral("ab\u0141cd")), QChar(0x0141));
    EXPECT_FALSE(firstNonWindows1252(QStringLiteral("Zelda\u00b4s")).has_value());
}

TEST(TextFileTest, Utf8WhenValidElseWindows1252)
{
    struct Case {
        QByteArray bytes;
        QString text;
    };
    const Case cases[] = {
        {QByteArray("plain"), QStringLiteral("plain")},
        {QByteArray("Scan ISO\xc2\xb4s"), QStringLiteral("Scan ISO\u00b4s")},
        // The Windows program's file: acute accent as one byte.
        {QByteArray("Scan ISO\xb4s"), QStringLiteral("Scan ISO\u00b4s")},
        {QByteArray("\xef\xbb\xbfwith mark"), QStringLiteral("with mark")},
        // Overlong, surrogate and cut sequences are not UTF-8.
        {QByteArray("\xc0\xaf"), QStringLiteral("\u00c0\u00af")},
        {QByteArray("\xed\xa0\x80"), QStringLiteral("\u00ed\u00a0\u20ac")},
        {QByteArray("ab\xe2\x82"), QStringLiteral("ab\u00e2\u201a")},
        {QByteArray(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.toHex().toStdString());
        EXPECT_EQ(decodeTextFile(c.bytes), c.text);
    }
    EXPECT_TRUE(isValidUtf8("\xf0\x9f\x98\x80"));
    EXPECT_FALSE(isValidUtf8("\xf4\x90\x80\x80"));
    EXPECT_EQ(encodeTextFile(QStringLiteral("\u00b4")), QByteArray("\xc2\xb4"));
}
