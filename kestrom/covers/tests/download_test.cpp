// DownloadFile against a real HTTP server on loopback: answers, errors and servers that stall,
// trickle or close the connection. No test reaches beyond 127.0.0.1.
#include "kestrom/network/Download.h"

#include "kestrom/covers/CoverImages.h"

#include "CoverPictures.h"
#include "testsupport/http/LoopbackHttp.h"
#include "testsupport/Application.h"
#include "testsupport/Files.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using kestrom::DownloadFailure;
using kestrom::DownloadLimits;
using kestrom::DownloadOptions;
using testsupport::LoopbackHttp;

namespace {

class Download : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testsupport::ensureCoreApplication(); }
    void SetUp() override { ASSERT_TRUE(server.isListening()); }

    QString target(const char* name) const { return dir.path() + QLatin1Char('/') + QLatin1String(name); }
    QStringList filesLeft() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }

    // Short bounds so that the stalling cases end quickly.
    static DownloadOptions quick()
    {
        DownloadLimits limits;
        limits.connectMs = 400;
        limits.stallMs = 400;
        limits.wholeMs = 20000;
        return DownloadOptions{limits, nullptr};
    }
    // Bounds a loaded machine never reaches, for the answers that are not meant to stall.
    static DownloadOptions patient()
    {
        DownloadLimits limits;
        limits.connectMs = 30000;
        limits.stallMs = 30000;
        limits.wholeMs = 60000;
        return DownloadOptions{limits, nullptr};
    }

    LoopbackHttp server;
    QTemporaryDir dir;
};

} // namespace

TEST_F(Download, GoodAnswerReplacesTheFile)
{
    const QByteArray png = testsupport::somePng(1);
    server.routePicture(QStringLiteral("/a.png"), png);
    server.route(QStringLiteral("/moved"), LoopbackHttp::redirect("/a.png"));
    server.route(QStringLiteral("/slow.png"), LoopbackHttp::picture(png, LoopbackHttp::Behaviour::Trickle));
    for (const char* path : {"/a.png", "/moved", "/slow.png"}) {
        ASSERT_TRUE(testsupport::writeFile(target("c.png"), "old"));
        const auto r = kestrom::DownloadFile(server.base() + QLatin1String(path).mid(1), target("c.png"), patient());
        EXPECT_TRUE(r.ok) << path << " " << r.error.toStdString();
        EXPECT_EQ(r.httpStatus, 200) << path;
        EXPECT_EQ(testsupport::readFile(target("c.png")), png) << path;
        EXPECT_EQ(filesLeft(), QStringList{QStringLiteral("c.png")}) << path;
    }
}

TEST_F(Download, FailuresLeaveTheFileAsItWas)
{
    const QByteArray png = testsupport::somePng(2);
    using B = LoopbackHttp::Behaviour;
    server.route(QStringLiteral("/500"), LoopbackHttp::page(500, "<html>oops</html>"));
    server.route(QStringLiteral("/loop"), LoopbackHttp::redirect("/loop"));
    server.route(QStringLiteral("/silent"), LoopbackHttp::picture(png, B::StallBeforeHeaders));
    server.route(QStringLiteral("/stall"), LoopbackHttp::picture(png, B::StallInBody));
    server.route(QStringLiteral("/cut"), LoopbackHttp::picture(png, B::CloseInBody));
    struct Case {
        const char* path;
        DownloadFailure failure;
        int status;
    };
    const Case cases[] = {
        {"missing.png", DownloadFailure::HttpStatus, 404},
        {"500", DownloadFailure::HttpStatus, 500},
        {"loop", DownloadFailure::Network, 302},
        {"silent", DownloadFailure::NoAnswer, 0},
        {"stall", DownloadFailure::Stalled, 200},
        {"cut", DownloadFailure::Network, 200},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(testsupport::writeFile(target("c.png"), "the user's old cover"));
        const bool stalls = c.failure == DownloadFailure::NoAnswer || c.failure == DownloadFailure::Stalled;
        const auto r =
            kestrom::DownloadFile(server.base() + QLatin1String(c.path), target("c.png"), stalls ? quick() : patient());
        EXPECT_FALSE(r.ok) << c.path;
        EXPECT_EQ(r.failure, c.failure) << c.path << " " << r.error.toStdString();
        EXPECT_EQ(r.httpStatus, c.status) << c.path;
        EXPECT_FALSE(r.error.isEmpty()) << c.path;
        EXPECT_EQ(testsupport::readFile(target("c.png")), "the user's old cover") << c.path;
        EXPECT_EQ(filesLeft(), QStringList{QStringLiteral("c.png")}) << c.path;
    }
}

TEST_F(Download, RefusedBadAndOversizedRequestsWriteNothing)
{
    server.routePicture(QStringLiteral("/big.png"), testsupport::somePng(3));
    DownloadOptions small = patient();
    small.limits.maxBytes = 100;
    EXPECT_EQ(kestrom::DownloadFile(server.base() + QStringLiteral("big.png"), target("b.png"), small).failure,
              DownloadFailure::TooLarge);

    // Nothing listens on the port of a server that is gone.
    QString closedBase;
    {
        LoopbackHttp gone;
        closedBase = gone.base();
    }
    EXPECT_EQ(kestrom::DownloadFile(closedBase + QStringLiteral("x.png"), target("b.png"), patient()).failure,
              DownloadFailure::Network);
    for (const char* url : {"file:///etc/hostname", "ftp://127.0.0.1/x", "not a url", ""})
        EXPECT_EQ(kestrom::DownloadFile(QString::fromLatin1(url), target("b.png"), patient()).failure,
                  DownloadFailure::BadUrl) << url;
    EXPECT_TRUE(filesLeft().isEmpty());

    // A folder that is not there.
    server.routePicture(QStringLiteral("/ok.png"), testsupport::somePng(4));
    const auto r = kestrom::DownloadFile(server.base() + QStringLiteral("ok.png"), target("no/such/c.png"), patient());
    EXPECT_EQ(r.failure, DownloadFailure::NotWritable);
}

TEST_F(Download, StopEndsAStalledDownloadAtOnce)
{
    server.route(QStringLiteral("/silent"),
                 LoopbackHttp::picture(testsupport::somePng(5), LoopbackHttp::Behaviour::StallBeforeHeaders));
    kestrom::DownloadStop stop;
    DownloadOptions options;  // the real bounds: only the Stop can end it early
    options.stop = &stop;
    // Stop once the request has reached the server.
    QTimer stopper;
    stopper.setInterval(10);
    QObject::connect(&stopper, &QTimer::timeout, &stop, [&] {
        if (server.requests().isEmpty()) return;
        stopper.stop();
        stop.request();
    });
    stopper.start();
    const auto r = kestrom::DownloadFile(server.base() + QStringLiteral("silent"), target("s.png"), options);
    EXPECT_EQ(r.failure, DownloadFailure::Stopped);
    // Once stopped, no further request starts.
    EXPECT_EQ(kestrom::DownloadFile(server.base() + QStringLiteral("silent"), target("s.png"), options).failure,
              DownloadFailure::Stopped);
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_TRUE(filesLeft().isEmpty());
}

TEST_F(Download, AcceptDecidesBeforeAnythingIsWritten)
{
    const QByteArray png = testsupport::somePng(6);
    server.routePicture(QStringLiteral("/p.png"), png);
    server.route(QStringLiteral("/page"), LoopbackHttp::page(200, QByteArray(3000, 'x').prepend("<html>")));
    server.route(QStringLiteral("/half"), LoopbackHttp::picture(png, LoopbackHttp::Behaviour::CloseWithoutLength));
    struct Case {
        const char* path;
        bool kept;
    };
    for (const Case& c : {Case{"p.png", true}, Case{"page", false}, Case{"half", false}}) {
        QFile::remove(target("p.png"));
        const auto r = kestrom::DownloadFile(server.base() + QLatin1String(c.path), target("p.png"), patient(),
                                             kestrom::isPictureData);
        EXPECT_EQ(r.ok, c.kept) << c.path;
        EXPECT_EQ(QFile::exists(target("p.png")), c.kept) << c.path;
        if (!c.kept) {
            EXPECT_EQ(r.failure, DownloadFailure::Rejected) << c.path;
        }
    }
}
