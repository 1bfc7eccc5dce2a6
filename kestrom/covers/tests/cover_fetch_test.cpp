// DownloadCover and DownloadDiscArt against the loopback server: the 1024-byte rule, pages
// that are no picture, the placeholder probe, the region fallback and IDs that are no IDs.
#include "kestrom/covers/CoverFetch.h"
#include "kestrom/covers/CoverRun.h"

#include "CoverPictures.h"
#include "testsupport/http/LoopbackHttp.h"
#include "testsupport/Application.h"
#include "testsupport/Files.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using kestrom::CoverFetcher;
using kestrom::CoverServer;
using kestrom::CoverUrlProfile;
using testsupport::pngOfSize;

namespace {

// GoogleTest builds a new fixture object for every test, so each one starts with its own server,
// an empty request log and an empty folder. That is why the tests can compare whole request lists
// and whole folder listings.
class CoverFetch : public ::testing::Test {
protected:
    // Runs before the first fixture object exists, so the application object is there before the
    // server member, whose sockets need it for their events.
    static void SetUpTestSuite() { testsupport::ensureCoreApplication(); }
    // The defaults of 0 for width and height ask a classic server for its standard picture. The
    // placeholder sizes a fetcher has learned are read from the object returned here, so a test
    // has to keep using the same one.
    CoverFetcher fetcher(CoverUrlProfile profile, int width = 0, int height = 0) const
    {
        return CoverFetcher(CoverServer{profile, server.base(), width, height}, kestrom::DownloadOptions{});
    }
    // Hidden files are listed too, so a leftover probe or partial file with a leading dot would
    // also make a comparison fail.
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }
    QString path(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }

    testsupport::LoopbackHttp server;
    QTemporaryDir dir;
};

} // namespace

TEST_F(CoverFetch, SizesAndContentDecideWhatIsKept)
{
    // The first two routes sit on both sides of the size limit: a picture of 1024 bytes is kept,
    // one of 1023 is dropped although it is a valid PNG.
    const QByteArray png1024 = pngOfSize(1024, 1);
    server.routePicture(QStringLiteral("/wii/ntsc/download.php?file=RKEE01.png"), png1024);
    server.routePicture(QStringLiteral("/wii/ntsc/download.php?file=RSHE01.png"), pngOfSize(1023, 2));
    // The body is 4020 bytes and the status is 200, so neither the size nor the status can reject
    // it. It has to be turned down because its content is no picture.
    server.route(QStringLiteral("/wii/ntsc/download.php?file=RHTE01.png"),
                 testsupport::LoopbackHttp::page(200, QByteArray(4000, ' ').prepend("<html><body>No cover")));
    server.route(QStringLiteral("/wii/ntsc/download.php?file=RERE01.png"), testsupport::LoopbackHttp::page(500, "down"));
    CoverFetcher f = fetcher(CoverUrlProfile::Classic);
    struct Case {
        const char* id;
        bool kept;
    };
    // The first ID is in lower case while its route is in upper case, so this case passes only if
    // the ID is changed before the request is made.
    for (const Case c : {Case{"rkee01", true}, Case{"RSHE01", false}, Case{"RHTE01", false}, Case{"RERE01", false}}) {
        QString id = QString::fromLatin1(c.id);
        EXPECT_EQ(f.DownloadCover(id, dir.path(), false, false), c.kept) << c.id;
        // DownloadCover takes the ID by reference and writes the upper-case form back. The file
        // check on the next line relies on that, as it builds the name from the changed ID.
        EXPECT_EQ(id, id.toUpper()) << c.id;
        EXPECT_EQ(QFile::exists(path(id + QStringLiteral(".png"))), c.kept) << c.id;
    }
    EXPECT_EQ(testsupport::readFile(path(QStringLiteral("RKEE01.png"))), png1024);
    EXPECT_EQ(files(), QStringList{QStringLiteral("RKEE01.png")});
}

TEST_F(CoverFetch, PlaceholderIsLearnedByOneProbeAndNeverKept)
{
    // At 2000 bytes the placeholder is well over the limit and a proper PNG, so nothing but a
    // comparison with the probed size can tell it from a cover.
    const QByteArray placeholder = pngOfSize(2000, 9);
    server.routePicture(QStringLiteral("/wii/pal/download.php?file=ABCDEF.png"), placeholder);
    server.routePicture(QStringLiteral("/wii/pal/download.php?file=RNOP01.png"), placeholder);  // no real cover
    server.routePicture(QStringLiteral("/wii/ntsc/download.php?file=RYEE01.png"), pngOfSize(3000, 3));
    CoverFetcher f = fetcher(CoverUrlProfile::Classic);
    f.resetPlaceholders();
    QString a = QStringLiteral("RNOP01");
    QString b = QStringLiteral("RYEE01");
    // This call finds no known placeholder size, so it first fetches the made-up ID ABCDEF and
    // learns 2000. RNOP01 then arrives with 2000 bytes too and is dropped.
    EXPECT_FALSE(f.DownloadCover(a, dir.path(), false, true));
    // The size learned from the PAL path also serves this NTSC request: 3000 differs from 2000, so
    // the cover stays and no second probe is sent.
    EXPECT_TRUE(f.DownloadCover(b, dir.path(), false, true));
    EXPECT_EQ(f.NoPictureSize, 2000);
    EXPECT_EQ(server.requests(), QStringList({QStringLiteral("/wii/pal/download.php?file=ABCDEF.png"),
                                              QStringLiteral("/wii/pal/download.php?file=RNOP01.png"),
                                              QStringLiteral("/wii/ntsc/download.php?file=RYEE01.png")}));
    EXPECT_EQ(files(), QStringList{QStringLiteral("RYEE01.png")});  // no probe file, no placeholder

    // Without Hold the placeholder counts as a cover.
    EXPECT_TRUE(f.DownloadCover(a, dir.path(), false, false));
}

TEST_F(CoverFetch, ThreeDProbesWhileTheNormalPlaceholderIsUnknown)
{
    server.routePicture(QStringLiteral("/wii/3d/160/225/ABCDEF.png"), pngOfSize(1500, 4));
    server.routePicture(QStringLiteral("/wii/3d/160/225/R3DE01.png"), pngOfSize(2500, 5));
    server.routePicture(QStringLiteral("/wii/3d/160/225/R3DE02.png"), pngOfSize(1500, 6));
    CoverFetcher f = fetcher(CoverUrlProfile::Classic);
    // Both downloads run before anything is checked, and their results are judged by the folder
    // listing further down.
    for (const char* id : {"R3DE01", "R3DE02"}) {
        QString text = QString::fromLatin1(id);
        f.DownloadCover(text, dir.path(), true, true);
    }
    EXPECT_EQ(f.NoPicture3DSize, 1500);
    // A 3D probe fills its own size and leaves the normal one at -1. Because the probe depends on
    // that normal size, the second 3D download probes again, which gives the count of 2 below.
    EXPECT_EQ(f.NoPictureSize, -1);
    EXPECT_EQ(server.requests().count(QStringLiteral("/wii/3d/160/225/ABCDEF.png")), 2);
    EXPECT_EQ(files(), QStringList{QStringLiteral("R3DE01.png")});  // R3DE02 had the placeholder's length

    // A probe answered with less than 1024 bytes teaches nothing: the next request probes again.
    server.routePicture(QStringLiteral("/wii/discs/ABC.png"), pngOfSize(600, 7));
    // The disc picture is 1800 bytes and so acceptable by itself. The 600-byte probe answer cannot
    // be taken as a placeholder size, which leaves nothing to compare it with.
    server.routePicture(QStringLiteral("/wii/discs/RDA.png"), pngOfSize(1800, 8));
    server.clearRequests();
    EXPECT_TRUE(f.DownloadDiscArt(QStringLiteral("RDAE01"), dir.path(), true));
    // The ID is in lower case, yet the request goes to the same RDA.png route. The upper-case form
    // is used for the URL, while the stored file keeps the letters as given.
    EXPECT_TRUE(f.DownloadDiscArt(QStringLiteral("rdap01"), dir.path(), true));
    EXPECT_EQ(server.requests().count(QStringLiteral("/wii/discs/ABC.png")), 2);
    EXPECT_EQ(f.NoPictureDiscSize, -1);
    // Disc art is named by the ID's first three characters as given.
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("RDA.png"))));
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("rda.png"))));
}

TEST_F(CoverFetch, TodaysServerFallsBackToEnglishOnlyWhenTheRegionLacksThePicture)
{
    // The English picture is routed for both IDs, so a wrong fallback after the 500 would succeed
    // and show up as a true result and an extra file.
    const QByteArray en = pngOfSize(2100, 10);
    server.routePicture(QStringLiteral("/wii/cover/EN/RFBD01.png"), en);
    server.routePicture(QStringLiteral("/wii/cover/EN/RFBF01.png"), en);
    server.route(QStringLiteral("/wii/cover/FR/RFBF01.png"), testsupport::LoopbackHttp::page(500, "busy"));
    server.routePicture(QStringLiteral("/wii/disc/US/RFBE01.png"), pngOfSize(2200, 11));
    CoverFetcher f = fetcher(CoverUrlProfile::GameTdb, 320, 450);
    QString de = QStringLiteral("RFBD01");
    QString fr = QStringLiteral("RFBF01");
    // The DE path has no route and answers 404, which lets the fetcher go on to the EN path.
    EXPECT_TRUE(f.DownloadCover(de, dir.path(), false, false));
    EXPECT_FALSE(f.DownloadCover(fr, dir.path(), false, false));  // 500 is no "not here"
    EXPECT_TRUE(f.DownloadDiscArt(QStringLiteral("RFBE01"), dir.path(), false));
    // Comparing the whole list proves the order as well: DE before EN, and no EN request after the
    // failed FR one.
    EXPECT_EQ(server.requests(), QStringList({QStringLiteral("/wii/cover/DE/RFBD01.png"),
                                              QStringLiteral("/wii/cover/EN/RFBD01.png"),
                                              QStringLiteral("/wii/cover/FR/RFBF01.png"),
                                              QStringLiteral("/wii/disc/US/RFBE01.png")}));
    // The German cover is stored under its own ID although the picture came from the EN path. Disc
    // art gets the first three characters, RFB.
    EXPECT_EQ(files(), QStringList({QStringLiteral("RFB.png"), QStringLiteral("RFBD01.png")}));
}

TEST_F(CoverFetch, IdsThatAreNoIdsNameNoFileAndNoRequest)
{
    // The target lies one level below the temporary folder, so a file written one step too high
    // would appear in files(), which lists no folders.
    const QString outside = dir.path() + QStringLiteral("/covers");
    ASSERT_TRUE(QDir().mkpath(outside));
    CoverFetcher f = fetcher(CoverUrlProfile::Classic);
    // "AB/CDE" and "..RSBE" have the right length of six and must fail by their characters. "RSB"
    // would be enough to name disc art but is refused as well.
    for (const char* bad : {"../../x", "AB/CDE", "..RSBE", "", "RSB"}) {
        QString id = QString::fromLatin1(bad);
        EXPECT_FALSE(f.DownloadCover(id, outside, false, false)) << bad;
        // A new string is built from the literal, because DownloadCover may have changed id in
        // place.
        EXPECT_FALSE(f.DownloadDiscArt(QString::fromLatin1(bad), outside, false)) << bad;
    }
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(QDir(outside).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(files(), QStringList());

    // A run reports them as missing without asking the server.
    kestrom::CoverRunOptions options;
    options.types = {true, true, true};
    options.folders = kestrom::coverFolders(outside, QString(), QString());
    const auto got = kestrom::fetchGameCovers(f, QStringLiteral("../a/b"), options);
    // The normal and the 3D cover are counted one by one, hence 2, while disc art is reported by a
    // flag of its own.
    EXPECT_EQ(got.missingCovers, 2);
    EXPECT_TRUE(got.missingDiscArt);
    EXPECT_TRUE(server.requests().isEmpty());
}
