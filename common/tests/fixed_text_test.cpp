#include "common/FixedText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using common::FixedText;

TEST(FixedTextTest, CutsAndPadsToItsWidth)
{
    const FixedText<6> id(QStringLiteral("RMGE01XYZ"));
    EXPECT_EQ(id.text(), "RMGE01");
    const FixedText<6> shortId(QStringLiteral("AB"));
    EXPECT_EQ(shortId.text(), "AB    ");
    FixedText<5> size;
    size = QStringLiteral("4.37G");
    EXPECT_EQ(size.text(), "4.37G");
    // Blanks of the value count like any character.
    EXPECT_EQ(FixedText<4>(QStringLiteral("  a  b")).text(), "  a ");
    // Characters outside Latin-1 are one character each.
    EXPECT_EQ(FixedText<3>(QStringLiteral("\u00e9\u20ac\u00b4x")).text(), QStringLiteral("\u00e9\u20ac\u00b4"));
}

TEST(FixedTextTest, UnassignedIsEmptyAndSortsFirst)
{
    const FixedText<4> never;
    const FixedText<4> blank(QString{});
    const FixedText<4> a(QStringLiteral("a"));
    EXPECT_FALSE(never.isAssigned());
    EXPECT_EQ(never.text(), "");
    EXPECT_TRUE(blank.isAssigned());
    EXPECT_EQ(blank.text(), "    ");
    EXPECT_LT(compare(never, blank), 0);
    EXPECT_GT(compare(blank, never), 0);
    EXPECT_TRUE(never < blank);
    EXPECT_FALSE(never == blank);
    EXPECT_TRUE(blank < a);
    EXPECT_EQ(compare(never, FixedText<4>()), 0);

    std::vector<FixedText<4>> list{a, blank, never, FixedText<4>(QStringLiteral("B"))};
    std::sort(list.begin(), list.end());
    EXPECT_FALSE(list[0].isAssigned());
    EXPECT_EQ(list[1].text(), "    ");
    // Character-code order: upper case before lower case.
    EXPECT_EQ(list[2].text(), "B   ");
    EXPECT_EQ(list[3].text(), "a   ");
}

TEST(FixedTextTest, ComparesTheFullPaddedText)
{
    // "ab" padded and "ab " padded are the same field content.
    EXPECT_TRUE(FixedText<4>(QStringLiteral("ab")) == FixedText<4>(QStringLiteral("ab ")));
    // Values that differ only past the width are equal.
    EXPECT_TRUE(FixedText<2>(QStringLiteral("abX")) == FixedText<2>(QStringLiteral("abY")));
    EXPECT_TRUE(FixedText<3>(QStringLiteral("ab")) < FixedText<3>(QStringLiteral("ab!")));
}
