// CUnrar over the real unrar.so of this build, on archives of the tests' RAR writer: the events
// in their order with their arguments, the error texts, the progress steps, a file over three
// volumes reported once, and the throw-away password when the owner has none.
#include "kestrom/archives/CUnrar.h"
#include "kestrom/archives/MDLrar.h"

#include "testsupport/RarWriter.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <filesystem>
#include <fstream>
#include <random>

using kestrom::CUnrar;
using testsupport::RarEntry;
using testsupport::RarOptions;

namespace {

const kestrom::UnrarLibrary* library()
{
    return kestrom::unrarLibrary(QStringLiteral(KESTROM_APP_DIR "/"));
}

std::vector<std::uint8_t> payload(std::size_t n)
{
    std::mt19937 generator(7);
    std::vector<std::uint8_t> out(n);
    for (auto& b : out)
        b = static_cast<std::uint8_t>(generator());
    return out;
}

// Records every event as one line.
struct Recorder {
    QStringList events;
    QString passwordAnswer;

    void attach(CUnrar& u)
    {
        u.OpenError = [this](std::int32_t& n, QString& t, QString&) { events << QStringLiteral("OpenError %1 %2").arg(n).arg(t); };
        u.ProcessError = [this](std::int32_t& n, QString& t, QString& f) {
            events << QStringLiteral("ProcessError %1 %2 %3").arg(n).arg(t, f);
        };
        u.ProcessingFile = [this](QString& f, double& size, QDateTime&, std::int16_t& major, std::int16_t& minor,
                                  std::int32_t& method, std::int32_t&) {
            events << QStringLiteral("ProcessingFile %1 %2 %3.%4 %5").arg(f).arg(size, 0, 'f', 0).arg(major).arg(minor).arg(method);
        };
        u.NextVolumne = [this](QString& f, bool& go) {
            events << QStringLiteral("NextVolumne ") + QFileInfo(f).fileName();
            go = true;
        };
        u.MissingFile = [this](QString& f, QString& answer) {
            events << QStringLiteral("MissingFile ") + QFileInfo(f).fileName();
            answer.clear();
        };
        u.MissingPassword = [this](QString& answer) {
            events << QStringLiteral("MissingPassword");
            answer = passwordAnswer;
        };
        u.Progress = [this](double& size, double& done) {
            events << QStringLiteral("Progress %1").arg(std::lround(done / size * 100));
        };
    }
};

} // namespace

TEST(CUnrar, ConversionsOfTheLibrarysValues)
{
    EXPECT_EQ(CUnrar::LongToUnsigned(-1), 4294967295.0);
    EXPECT_EQ(CUnrar::LongToUnsigned(5), 5.0);
    EXPECT_EQ(kestrom::size64(0, 0x80000000u), 2147483648.0);
    EXPECT_EQ(kestrom::size64(1, 2), 4294967298.0);
    EXPECT_TRUE(kestrom::textAt(nullptr).isEmpty());
    char buffer[4];
    kestrom::copyToBuffer(QStringLiteral("abcdef"), buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "abc");
}

// A file over three volumes: one ProcessingFile with the version of RAR 2.9, NextVolumne for each
// volume, Progress at 5 %, 9 %, 13 % ... with the library's blocks of 1 %, and listed once.
TEST(CUnrar, OneFileOverThreeVolumes)
{
    ASSERT_NE(library(), nullptr);
    testsupport::TempFolder folder;
    RarOptions o;
    o.volumeData = 40 << 20;
    const std::string first = folder.path() + "/big.part1.rar";
    // 100 MiB in blocks of 1 MiB: every block is 1 %.
    ASSERT_EQ(testsupport::writeRar(first, {RarEntry{"big.iso", payload(100u << 20)}}, o).size(), 3u);
    Recorder r;
    CUnrar unrar(library());
    r.attach(unrar);
    const QString out = QString::fromStdString(folder.path() + "/out");
    QDir().mkpath(out);
    EXPECT_TRUE(unrar.ExtractRarFiles(QString::fromStdString(first), out, QString()));
    ASSERT_GE(r.events.size(), 5);
    EXPECT_EQ(r.events[0], QStringLiteral("NextVolumne big.part1.rar"));
    EXPECT_EQ(r.events[1], QStringLiteral("ProcessingFile big.iso 104857600 2.9 48"));
    EXPECT_EQ(r.events[2], QStringLiteral("Progress 5"));
    EXPECT_EQ(r.events[3], QStringLiteral("Progress 9"));
    EXPECT_EQ(r.events[4], QStringLiteral("Progress 13"));
    EXPECT_EQ(r.events.filter(QStringLiteral("ProcessingFile")).size(), 1);
    EXPECT_EQ(r.events.filter(QStringLiteral("NextVolumne")),
              (QStringList{QStringLiteral("NextVolumne big.part1.rar"), QStringLiteral("NextVolumne big.part2.rar"),
                           QStringLiteral("NextVolumne big.part3.rar")}));
    EXPECT_EQ(std::filesystem::file_size(folder.path() + "/out/big.iso"), 100u << 20);

    QStringList names;
    CUnrar lister(library());
    EXPECT_TRUE(lister.ListRarFiles(QString::fromStdString(first), names, QString()));
    EXPECT_EQ(names, QStringList{QStringLiteral("big.iso")});
}

// Failures as events with the texts the window shows for them; the operation is false.
TEST(CUnrar, FailuresAreEventsWithTheirTexts)
{
    ASSERT_NE(library(), nullptr);
    testsupport::TempFolder folder;
    const QString out = QString::fromStdString(folder.path());
    std::ofstream(folder.path() + "/text.rar") << "plain text, not an archive";
    RarOptions locked;
    locked.password = "right";
    testsupport::writeRar(folder.path() + "/locked.rar", {RarEntry{"game.iso", payload(1000)}}, locked);
    RarOptions multi;
    multi.volumeData = 400;
    const auto volumes = testsupport::writeRar(folder.path() + "/gone.part1.rar", {RarEntry{"game.iso", payload(1000)}}, multi);
    std::filesystem::remove(volumes.at(1));

    struct Case {
        const char* archive;
        const char* password;
        const char* owner;        // the owner's answer to MissingPassword
        QString lastEvent;
    };
    const Case cases[] = {
        {"text.rar", "", "", QStringLiteral("OpenError 13 File is not RAR archive")},
        {"none.rar", "", "", QStringLiteral("OpenError 15 Cannot open file")},
        {"locked.rar", "", "", QStringLiteral("ProcessError 12 CRC error - Wrong password? game.iso")},
        {"locked.rar", "wrong", "", QStringLiteral("ProcessError 12 CRC error - Wrong password? game.iso")},
        {"locked.rar", "", "wrong", QStringLiteral("ProcessError 12 CRC error - Wrong password? game.iso")},
        {"gone.part1.rar", "", "", QStringLiteral("ProcessError 15 Volume open error game.iso")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        Recorder r;
        r.passwordAnswer = QString::fromLatin1(c.owner);
        CUnrar unrar(library());
        r.attach(unrar);
        EXPECT_FALSE(unrar.ExtractRarFiles(out + QLatin1Char('/') + QString::fromLatin1(c.archive), out,
                                           QString::fromLatin1(c.password)));
        ASSERT_FALSE(r.events.isEmpty());
        EXPECT_EQ(r.events.last(), c.lastEvent);
        EXPECT_EQ(unrar.strLastErrorMsg(), c.lastEvent.section(QLatin1Char(' '), 2).section(QStringLiteral(" game.iso"), 0, 0));
        EXPECT_EQ(r.events.contains(QStringLiteral("MissingPassword")), c.password[0] == '\0' && QByteArray(c.archive) == "locked.rar");
    }
    // The right password, given or answered, extracts.
    CUnrar given(library());
    EXPECT_TRUE(given.ExtractRarFiles(out + QStringLiteral("/locked.rar"), out, QStringLiteral("right")));
    Recorder answered;
    answered.passwordAnswer = QStringLiteral("right");
    CUnrar asked(library());
    answered.attach(asked);
    EXPECT_TRUE(asked.ExtractRarFiles(out + QStringLiteral("/locked.rar"), out, QString()));
    // Without the library every operation is an open error.
    CUnrar missing(nullptr);
    Recorder none;
    none.attach(missing);
    EXPECT_FALSE(missing.TestRarFiles(out + QStringLiteral("/locked.rar"), QString()));
    EXPECT_EQ(none.events, QStringList{QStringLiteral("OpenError 15 Cannot open file")});
}
