// One game's requests in a run, and the report of a run.
#include "kestrom/covers/CoverRun.h"

#include "CoverPictures.h"
#include "testsupport/http/LoopbackHttp.h"
#include "testsupport/Application.h"
#include "testsupport/Files.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using kestrom::CoverListKind;
using kestrom::CoverReport;

namespace {

// Each test gets a fresh loopback server and folder. Files written by one test therefore cannot
// suppress the requests of another.
class CoverRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testsupport::ensureCoreApplication(); }
    // A classic server with both sizes 0 asks for standard pictures, which is why the normal route
    // below is the download.php path and the 3D route contains 160/225.
    kestrom::CoverFetcher fetcher() const
    {
        return kestrom::CoverFetcher(kestrom::CoverServer{kestrom::CoverUrlProfile::Classic, server.base(), 0, 0},
                                     kestrom::DownloadOptions{});
    }
    testsupport::LoopbackHttp server;
    QTemporaryDir dir;
};

} // namespace

TEST_F(CoverRun, ExistingFilesAndOverwriteDecideTheRequests)
{
    const QString covers = dir.path();
    // The three pictures differ in length, so the size of a file afterwards tells which of them
    // was written to it.
    server.routePicture(QStringLiteral("/wii/ntsc/download.php?file=RGAE01.png"), testsupport::pngOfSize(1900, 1));
    server.routePicture(QStringLiteral("/wii/3d/160/225/RGAE01.png"), testsupport::pngOfSize(2900, 2));
    server.routePicture(QStringLiteral("/wii/discs/RGA.png"), testsupport::pngOfSize(3900, 3));
    // The old files are plain text and not pictures. Whether a request is skipped depends on the
    // file being there, not on what is in it.
    ASSERT_TRUE(testsupport::writeFile(covers + QStringLiteral("/RGAE01.png"), "old normal cover"));
    ASSERT_TRUE(testsupport::writeFile(covers + QStringLiteral("/RGA.png"), "old disc art"));

    struct Case {
        const char* what;
        bool overwrite;
        bool discArtOverwrite;
        int requests;
        qint64 coverSize;  // of RGAE01.png afterwards
    };
    // The cases share one folder and build on each other, so their order matters. The first needs
    // the untouched file of 16 bytes, the length of "old normal cover". After the second,
    // RGAE01.png holds the 2900-byte 3D picture, which was fetched after the 1900-byte normal one
    // and saved under the same name.
    const Case cases[] = {
        // no 3D folder: the existing normal cover suppresses the 3D request too
        {"overwrite off", false, false, 0, 16},
        // the drive list: Overwrite does not apply to disc art; the 3D cover replaces the normal one
        {"overwrite, drive list", true, false, 2, 2900},
        {"overwrite, ISO list", true, true, 3, 2900},
    };
    for (const Case& c : cases) {
        // Forgets the requests of the previous case, so that the count below belongs to this one.
        server.clearRequests();
        kestrom::CoverRunOptions o;
        o.types = {true, true, true};
        o.folders = kestrom::coverFolders(covers, QString(), QString());
        o.overwrite = c.overwrite;
        o.discArtOverwrite = c.discArtOverwrite;
        kestrom::CoverFetcher f = fetcher();
        const auto got = kestrom::fetchGameCovers(f, QStringLiteral("RGAE01"), o);
        EXPECT_EQ(server.requests().size(), c.requests) << c.what;
        // A picture that was not requested because its file exists is not missing, so the first
        // case reports nothing either.
        EXPECT_EQ(got.missingCovers, 0) << c.what;
        EXPECT_FALSE(got.missingDiscArt) << c.what;
        // QFileInfo remembers what it has read. Making a new one for each case gives the size
        // after this run.
        EXPECT_EQ(QFileInfo(covers + QStringLiteral("/RGAE01.png")).size(), c.coverSize) << c.what;
    }
}

TEST_F(CoverRun, ReportAndDlErrorsLayout)
{
    // Names on screen are padded with blanks to 36 characters, and the entry keeps that padding.
    const QString screen = QStringLiteral("Made Up Game").leftJustified(36);
    // An ISO entry puts ID and name on one line with a tab between them, a drive entry puts them
    // on two lines.
    EXPECT_EQ(kestrom::missingEntry(CoverListKind::Iso, QStringLiteral("RGAE01"), screen),
              QStringLiteral("RGAE01\t") + screen + QStringLiteral("\r\n"));
    EXPECT_EQ(kestrom::missingEntry(CoverListKind::Drive, QStringLiteral("RGAE01"), screen),
              QStringLiteral("RGAE01\r\n") + screen + QStringLiteral("\r\n"));

    const QString a = QStringLiteral("AAAE01\tA\r\n");
    const QString d = QStringLiteral("DDDE01\tD\r\n");
    struct Case {
        CoverReport report;
        const char* text;
    };
    // A section without entries is left out together with its heading. The disc art section begins
    // with an empty line even when it stands alone, as the second case shows.
    const Case cases[] = {
        {{a, QString()}, "MISSING COVERS:\r\n---------------\r\nAAAE01\tA\r\n"},
        {{QString(), d}, "\r\nMISSING DISC ART:\r\n-------------------\r\nDDDE01\tD\r\n"},
        {{a, d}, "MISSING COVERS:\r\n---------------\r\nAAAE01\tA\r\n\r\nMISSING DISC ART:\r\n-------------------\r\nDDDE01\tD\r\n"},
    };
    for (const Case& c : cases) {
        const QString text = kestrom::coverReportText(c.report, QStringLiteral("MISSING COVERS:"),
                                                      QStringLiteral("MISSING DISC ART:"));
        EXPECT_EQ(text, QString::fromLatin1(c.text));
        // The saved text is the report plus one more line end, so the file closes with an empty
        // line when the report has ended its own last line.
        EXPECT_EQ(kestrom::dlErrorsContent(text), QByteArray(c.text) + "\r\n");
    }
}

TEST_F(CoverRun, FoldersThatCannotTakeCovers)
{
    const QString good = dir.path();
    // A plain file in place of a folder cannot take covers whatever the permissions are, so the
    // check also holds for a user who may write everywhere.
    const QString file = dir.path() + QStringLiteral("/plain-file");
    ASSERT_TRUE(testsupport::writeFile(file, "x"));
    kestrom::CoverRunOptions o;
    o.types = {true, false, true};
    o.folders = kestrom::coverFolders(good, dir.path() + QStringLiteral("/gone"), file);
    EXPECT_EQ(kestrom::unwritableFolders(o), QStringList{file});  // the 3D folder is not used
    o.types.threeD = true;
    // Once 3D covers are wanted, the missing folder joins the list. The order is normal, 3D, disc
    // art, and the usable first folder is not named.
    EXPECT_EQ(kestrom::unwritableFolders(o), QStringList({dir.path() + QStringLiteral("/gone"), file}));
}
