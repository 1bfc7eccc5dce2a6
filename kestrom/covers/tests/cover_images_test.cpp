// Loading stored covers, the status box, the two size questions.
#include "kestrom/covers/CoverImages.h"

#include "CoverPictures.h"
#include "common/EnglishTexts.h"
#include "common/ScriptedPrompts.h"
#include "testsupport/Files.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Builds the message table the size questions need. The loop runs to the size of the table, so the
// English list must hold at least as many entries, in the same order.
kestrom::MessageTable englishMessages()
{
    kestrom::MessageTable table;
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = QString::fromUtf8(common::kEnglishMessages[i]);
    return table;
}

} // namespace

TEST(CoverImages, LoadStatusByKindOfFile)
{
    QTemporaryDir dir;
    const QString d = dir.path() + QLatin1Char('/');
    const QByteArray png = testsupport::somePng(1);
    ASSERT_TRUE(testsupport::writeFile(d + QStringLiteral("good.png"), png));
    ASSERT_TRUE(testsupport::writeFile(d + QStringLiteral("page.png"), "<html><body>Not Found</body></html>"));
    // Half a PNG still begins with the PNG signature. The format is recognised and decoding fails
    // later, which gives status 2 instead of 13.
    ASSERT_TRUE(testsupport::writeFile(d + QStringLiteral("cut.png"), png.left(png.size() / 2)));
    // A file of zero bytes does exist, so it counts as an unknown format (13) and not as a missing
    // file (10).
    ASSERT_TRUE(testsupport::writeFile(d + QStringLiteral("empty.png"), QByteArray()));
    struct Case {
        const char* name;
        int status;
    };
    const Case cases[] = {
        {"good.png", 0},
        {"missing.png", 10},
        {"page.png", 13},
        {"empty.png", 13},
        {"cut.png", 2},
        {"", 10},  // the folder itself
    };
    for (const Case& c : cases) {
        const kestrom::CoverPicture p = kestrom::LoadCoverPicture(d + QString::fromLatin1(c.name));
        EXPECT_EQ(p.status, c.status) << c.name;
        // The image is null exactly when the status is not 0. For cut.png this means that no
        // partly decoded picture is handed out.
        EXPECT_EQ(p.image.isNull(), c.status != 0) << c.name;
    }
}

TEST(CoverImages, StatusBoxNamesTheStatus)
{
    EXPECT_EQ(kestrom::GdiplusStatusText(13), QStringLiteral("Unknown Image Format."));
    EXPECT_EQ(kestrom::GdiplusStatusText(20), QStringLiteral("Property Not Supported."));
    // The values lie just below 0, just above the last named status tested here (20) and far
    // outside, so a table lookup without a range check would be caught.
    for (int other : {-1, 21, 1000})
        EXPECT_EQ(kestrom::GdiplusStatusText(other), QStringLiteral("Unknown GDI+ Error.")) << other;

    common::ScriptedPrompts prompts;
    // One answer is enough for the two calls that follow: status 0 returns without a box, and
    // status 10 shows one. Both calls give back the status they were passed.
    prompts.answerMessage(common::MsgAnswer::Ok);
    EXPECT_EQ(kestrom::ReportGdiplusStatus(prompts, 0), 0);
    EXPECT_EQ(kestrom::ReportGdiplusStatus(prompts, 10), 10);
    // An assertion that ends the test is used here because the next lines index the list.
    ASSERT_EQ(prompts.asked().size(), 1u);
    EXPECT_EQ(prompts.asked()[0].text, QStringLiteral("File Not Found. GDI+ Error:10"));
    EXPECT_EQ(prompts.asked()[0].title, QStringLiteral("GDI Error"));
    EXPECT_EQ(prompts.asked()[0].buttons, common::MsgButtons::Ok);
    EXPECT_TRUE(prompts.failures().isEmpty());
}

TEST(CoverImages, CoverSizeQuestions)
{
    const kestrom::MessageTable m = englishMessages();
    struct Case {
        const char* what;
        int width, height;            // before
        QStringList answers;          // empty text: Cancel
        int wantWidth, wantHeight;
    };
    // The width is not stored until the height is answered too: with 320 x 450, answering 200 and
    // then cancelling leaves 320. A stored 0 is replaced even on Cancel, giving 160 x 225.
    // Fractions are rounded to the nearest whole number, so 199.6 becomes 200 and 225.4 becomes
    // 225.
    const Case cases[] = {
        {"cancel the width: 0 becomes the standard", 0, 0, {""}, 160, 225},
        {"cancel the height: nothing else changes", 320, 450, {"200", ""}, 320, 450},
        {"both answered, leading numbers", 0, 0, {"300px", "420 high"}, 300, 420},
        {"no leading number counts as 0", 320, 450, {"wide"}, 320, 450},
        {"rounded", 0, 0, {"199.6", "225.4"}, 200, 225},
    };
    for (const Case& c : cases) {
        common::ScriptedPrompts prompts;
        for (const QString& a : c.answers)
            prompts.answerInput(a);
        // askCoverSize changes its arguments, and the cases are const, so it works on copies.
        int w = c.width;
        int h = c.height;
        kestrom::askCoverSize(prompts, m, w, h);
        EXPECT_EQ(w, c.wantWidth) << c.what;
        EXPECT_EQ(h, c.wantHeight) << c.what;
        ASSERT_FALSE(prompts.asked().empty()) << c.what;
        EXPECT_EQ(prompts.asked()[0].text, QStringLiteral("Cover Width ?")) << c.what;
        // The question offers the stored width, or 160 when nothing is stored yet.
        EXPECT_EQ(prompts.asked()[0].initial, QString::number(c.width == 0 ? 160 : c.width)) << c.what;
        EXPECT_TRUE(prompts.failures().isEmpty()) << c.what;
    }

    int disc = 0;
    common::ScriptedPrompts prompts;
    // The three answers are used up in order by the three calls below: Cancel turns 0 into the
    // standard 160, "240" is taken, and "0" leaves 240 as it is.
    prompts.answerInput(QString()).answerInput(QStringLiteral("240")).answerInput(QStringLiteral("0"));
    kestrom::askDiscArtSize(prompts, m, disc);
    EXPECT_EQ(disc, 160);
    kestrom::askDiscArtSize(prompts, m, disc);
    EXPECT_EQ(disc, 240);
    kestrom::askDiscArtSize(prompts, m, disc);
    EXPECT_EQ(disc, 240);
    // Index 1 is the question of the second call. It offers 160 because the cancelled first call
    // had already stored that value.
    EXPECT_EQ(prompts.asked()[1].initial, QStringLiteral("160"));
    EXPECT_EQ(prompts.asked()[1].text, QStringLiteral("Disc Art Size ?"));
}
