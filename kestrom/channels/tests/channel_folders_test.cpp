#include "kestrom/channels/ChannelFolders.h"

#include "testsupport/Files.h"

#include <QDir>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

using namespace kestrom;

namespace {

// A drive list row as the list shows it: ID, TAB, the 36-character title, TAB, TAB, blanks, size.
QString row(const QString& id, const QString& title)
{
    return id + QLatin1Char('\t') + title.leftJustified(36, QLatin1Char(' '), true) + QStringLiteral("\t\t")
           + QString(14, QLatin1Char(' ')) + QStringLiteral("4.37G");
}

// The text of <name> as an XML reader sees it; an error text when the file is not well-formed.
QString nameInXml(const QByteArray& xml)
{
    QXmlStreamReader reader(xml);
    QString name;
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String("name"))
            name = reader.readElementText();
    }
    if (reader.hasError())
        return QStringLiteral("XML error: ") + reader.errorString();
    return name;
}

struct Folder {
    QTemporaryDir dir;
    QString path(const QString& name = QString()) const { return name.isEmpty() ? dir.path() : dir.filePath(name); }
    ChannelSources sources() const { return {path("HBC/boot.dol"), path("HBC/icon.png")}; }
    Folder()
    {
        QDir().mkpath(path("HBC"));
        QDir().mkpath(path("SD"));
        testsupport::writeFile(path("HBC/boot.dol"), "DOL bytes");
        testsupport::writeFile(path("HBC/icon.png"), "PNG bytes");
    }
};

} // namespace

TEST(ChannelFolders, OnlySixLettersOrDigitsNameAFolder)
{
    for (const char* good : {"RMGE01", "r8pe01", "000000"})
        EXPECT_TRUE(isChannelGameId(QLatin1String(good))) << good;
    for (const char* bad : {"../x01", "RMG/01", "RMGE0", "RMGE012", "RMG 01", "..\\..\\", "RMGE0\t", ""})
        EXPECT_FALSE(isChannelGameId(QLatin1String(bad))) << bad;
    EXPECT_FALSE(isChannelGameId(QStringLiteral("RMG\u00c901")));
}

TEST(ChannelFolders, NameIsTheTitleColumnCutToThirty)
{
    EXPECT_EQ(channelGameName(row("RMGE01", "Super Mario Galaxy")), "Super Mario Galaxy");
    EXPECT_EQ(channelGameName(row("RMGE01", "An exceedingly long title beyond thirty")),
              "An exceedingly long title beyo");
    EXPECT_EQ(channelGameName(row("RMGE01", "*Marked by the titles file")), "*Marked by the titles file");
}

TEST(ChannelFolders, MetaXmlIsEscapedUtf8AndReadsBack)
{
    for (const QString& title : {QStringLiteral("Tom & Jerry <Deluxe>"), QStringLiteral("Pok\u00e9mon \"Battle\" 'Revo'"),
                                 QStringLiteral("\u30de\u30ea\u30aa\u30ab\u30fc\u30c8 Wii"), QStringLiteral("&amp; ]]> end")}) {
        const QByteArray xml = channelMetaXml(title);
        EXPECT_EQ(nameInXml(xml), title);
        EXPECT_TRUE(xml.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\r\n"));
        EXPECT_EQ(QString::fromUtf8(xml).toUtf8(), xml);
        EXPECT_EQ(xml.count("\r\n"), 6);
    }
    // A control character XML cannot hold is left out rather than making the file unreadable.
    EXPECT_EQ(nameInXml(channelMetaXml(QStringLiteral("Bad\x01Name"))), "BadName");
}

TEST(ChannelFolders, MadeTwiceTheFilesAreReplaced)
{
    Folder f;
    const std::vector<ChannelGame> games = {{"RMGE01", row("RMGE01", "Galaxy")}, {"SB4E01", row("SB4E01", "Galaxy 2")}};
    EXPECT_EQ(createChannelFolders(f.path("SD") + QLatin1Char('/'), f.sources(), games), 2);  // trailing "/" ignored
    for (const char* id : {"RMGE01", "SB4E01"}) {
        const QString folder = f.path("SD/") + QLatin1String(id);
        EXPECT_EQ(testsupport::readFile(folder + "/boot.dol"), "DOL bytes");
        EXPECT_EQ(testsupport::readFile(folder + "/icon.png"), "PNG bytes");
    }
    EXPECT_EQ(nameInXml(testsupport::readFile(f.path("SD/SB4E01/meta.xml"))), "Galaxy 2");

    testsupport::writeFile(f.path("SD/RMGE01/boot.dol"), "changed");
    testsupport::writeFile(f.path("HBC/icon.png"), "new icon");
    testsupport::writeFile(f.path("SD/RMGE01/keep.txt"), "user file");
    const std::vector<ChannelGame> renamed = {{"RMGE01", row("RMGE01", "*Renamed")}};
    EXPECT_EQ(createChannelFolders(f.path("SD"), f.sources(), renamed), 1);
    EXPECT_EQ(testsupport::readFile(f.path("SD/RMGE01/boot.dol")), "DOL bytes");
    EXPECT_EQ(testsupport::readFile(f.path("SD/RMGE01/icon.png")), "new icon");
    EXPECT_EQ(nameInXml(testsupport::readFile(f.path("SD/RMGE01/meta.xml"))), "*Renamed");
    EXPECT_EQ(testsupport::readFile(f.path("SD/RMGE01/keep.txt")), "user file");
}

TEST(ChannelFolders, BadIdsMissingSourcesAndUnmakeableFolders)
{
    Folder f;
    // An ID that would climb out of the channel directory makes nothing anywhere.
    const std::vector<ChannelGame> climbing = {{"../x01", row("../x01", "Escape")}, {"..\\..\\", row("..", "Escape")}};
    EXPECT_EQ(createChannelFolders(f.path("SD"), f.sources(), climbing), 0);
    EXPECT_TRUE(QDir(f.path("SD")).isEmpty());
    EXPECT_EQ(QDir(f.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList({"HBC", "SD"}));

    // Without the HBC files a folder still gets its meta.xml.
    const std::vector<ChannelGame> one = {{"RMGE01", row("RMGE01", "Galaxy")}};
    EXPECT_EQ(createChannelFolders(f.path("SD"), {f.path("none/boot.dol"), f.path("none/icon.png")}, one), 1);
    EXPECT_EQ(QDir(f.path("SD/RMGE01")).entryList(QDir::Files), QStringList({"meta.xml"}));

    // A base that is a file, or missing: nothing is made, nothing fails loudly.
    testsupport::writeFile(f.path("plain"), "x");
    EXPECT_EQ(createChannelFolders(f.path("plain"), f.sources(), one), 0);
    EXPECT_EQ(createChannelFolders(f.path("missing/deeper"), f.sources(), one), 0);
    EXPECT_FALSE(QFile::exists(f.path("missing")));
}
