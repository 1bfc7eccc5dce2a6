/*
 * Checks how a cover request is turned into download URLs for the two server layouts. Each table
 * row goes into coverUrls as a CoverRequest, and the returned list is compared with paths set
 * behind a base address. The classic layout yields one URL, the other yields one or two in the
 * order they are to be tried, with the region taken from the fourth character of the ID. An ID
 * that isValidGameId refuses must give an empty list, which leaves a caller nothing to request.
 * The functions work on text alone, so no server or event loop is needed.
 */
#include "kestrom/covers/CoverUrls.h"

#include <gtest/gtest.h>

using kestrom::CoverKind;
using kestrom::CoverRequest;
using kestrom::CoverUrlProfile;

namespace {
// The expected paths are appended directly, so the base has to end with a slash. The host is just
// text here and is not contacted.
const QString kBase = QStringLiteral("http://covers.test/");
}

TEST(CoverUrls, ClassicRequestsByKindSizeAndRegion)
{
    struct Case {
        CoverKind kind;
        const char* id;
        int width;
        int height;
        const char* url;
    };
    // E selects ntsc, J and K select ntscj, and P and X select pal. For a normal cover the width
    // decides alone: 320 x 0 uses the resize path with the 0 kept, while 0 x 225 does not. A 3D
    // request replaces each 0 separately, so 200 x 0 becomes 200/225.
    const Case cases[] = {
        {CoverKind::Normal, "RSBE01", 0, 0, "wii/ntsc/download.php?file=RSBE01.png"},
        {CoverKind::Normal, "rsbj01", 0, 0, "wii/ntscj/download.php?file=RSBJ01.png"},
        {CoverKind::Normal, "RSBK01", 0, 0, "wii/ntscj/download.php?file=RSBK01.png"},
        {CoverKind::Normal, "RSBP01", 0, 0, "wii/pal/download.php?file=RSBP01.png"},
        {CoverKind::Normal, "RSBX01", 0, 0, "wii/pal/download.php?file=RSBX01.png"},
        // width 0 with a stored height still asks for the standard picture
        {CoverKind::Normal, "RSBE01", 0, 225, "wii/ntsc/download.php?file=RSBE01.png"},
        {CoverKind::Normal, "RSBP01", 320, 450, "wii/resize/pal/320/450/RSBP01.png"},
        {CoverKind::Normal, "RSBE01", 320, 0, "wii/resize/ntsc/320/0/RSBE01.png"},
        {CoverKind::ThreeD, "RSBE01", 0, 225, "wii/3d/160/225/RSBE01.png"},
        {CoverKind::ThreeD, "RSBE01", 0, 0, "wii/3d/160/225/RSBE01.png"},
        {CoverKind::ThreeD, "RSBE01", 200, 0, "wii/3d/200/225/RSBE01.png"},
        {CoverKind::DiscArt, "rsbe01", 0, 0, "wii/discs/RSB.png"},
    };
    for (const Case& c : cases) {
        const QStringList urls = kestrom::coverUrls(CoverUrlProfile::Classic, kBase,
                                                    CoverRequest{c.kind, QString::fromLatin1(c.id), c.width, c.height});
        // One URL means there is no second region to fall back to. The assertion also guards the
        // index on the next line.
        ASSERT_EQ(urls.size(), 1) << c.url;
        EXPECT_EQ(urls[0], kBase + QString::fromLatin1(c.url));
    }
}

TEST(CoverUrls, TodaysServerByTypeAndRegionWithEnglishFallback)
{
    struct Case {
        CoverKind kind;
        const char* id;
        QStringList tail;  // after the base
    };
    // P and X lead straight to EN and get a single entry, so the same URL is not asked twice. US,
    // JA and KO have no fallback, while DE, FR, ES, IT and NL are followed by EN.
    const Case cases[] = {
        {CoverKind::Normal, "RSBE01", {"wii/cover/US/RSBE01.png"}},
        {CoverKind::Normal, "rsbj01", {"wii/cover/JA/RSBJ01.png"}},
        {CoverKind::Normal, "RSBK01", {"wii/cover/KO/RSBK01.png"}},
        {CoverKind::Normal, "RSBP01", {"wii/cover/EN/RSBP01.png"}},
        {CoverKind::Normal, "RSBD01", {"wii/cover/DE/RSBD01.png", "wii/cover/EN/RSBD01.png"}},
        {CoverKind::Normal, "RSBF01", {"wii/cover/FR/RSBF01.png", "wii/cover/EN/RSBF01.png"}},
        {CoverKind::Normal, "RSBS01", {"wii/cover/ES/RSBS01.png", "wii/cover/EN/RSBS01.png"}},
        {CoverKind::Normal, "RSBI01", {"wii/cover/IT/RSBI01.png", "wii/cover/EN/RSBI01.png"}},
        {CoverKind::Normal, "RSBH01", {"wii/cover/NL/RSBH01.png", "wii/cover/EN/RSBH01.png"}},
        {CoverKind::Normal, "RSBX01", {"wii/cover/EN/RSBX01.png"}},
        {CoverKind::ThreeD, "RSBE01", {"wii/cover3D/US/RSBE01.png"}},
        // disc art asks for the whole ID; it is stored under its first three characters
        {CoverKind::DiscArt, "RSBD01", {"wii/disc/DE/RSBD01.png", "wii/disc/EN/RSBD01.png"}},
    };
    for (const Case& c : cases) {
        // The lists are compared whole, so a missing fallback, an additional one or a swapped
        // order fails.
        QStringList expected;
        for (const QString& t : c.tail)
            expected << QStringLiteral("https://art.gametdb.com/") + t;
        // the sizes of a classic server do not enter these URLs
        EXPECT_EQ(kestrom::coverUrls(CoverUrlProfile::GameTdb, QStringLiteral("https://art.gametdb.com/"),
                                     CoverRequest{c.kind, QString::fromLatin1(c.id), 320, 450}),
                  expected);
    }
}

TEST(CoverUrls, OnlySixLettersOrDigitsNameAUrl)
{
    // Several entries have exactly six characters and must fail by their content. In the last one
    // the two bytes decode to a single letter, which makes six characters with one outside ASCII.
    // The literal is split because the hex escape would otherwise take in the digits 01.
    const char* bad[] = {"", "RSB", "RSBE0", "RSBE011", "../abc", "AB/CDE", "RS.E01", "RSBE 1", "RSB\xc3\xa9" "01"};
    for (const char* id : bad) {
        const QString text = QString::fromUtf8(id);
        EXPECT_FALSE(kestrom::isValidGameId(text)) << id;
        // Disc art on a classic server uses just three characters of the ID, so "RSB" shows that
        // the whole ID is checked first.
        for (const auto profile : {CoverUrlProfile::Classic, CoverUrlProfile::GameTdb})
            EXPECT_TRUE(kestrom::coverUrls(profile, kBase, CoverRequest{CoverKind::DiscArt, text, 0, 0}).isEmpty()) << id;
    }
    EXPECT_TRUE(kestrom::isValidGameId(QStringLiteral("abcdef")));
    EXPECT_TRUE(kestrom::isValidGameId(QStringLiteral("R8PE01")));
    // Six zero characters have the right length. The string is built from a QChar because a C
    // literal would end at its first zero.
    EXPECT_TRUE(kestrom::isValidGameId(QString(QChar(0)).repeated(6)) == false);
}
