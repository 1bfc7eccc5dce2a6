// A user outside the disk group reaches a drive through the system's disk service: a real loop
// device, a private system bus, and a stand-in for UDisks2 that hands over a descriptor as the
// real service does once the user has authorised it (the real udisksd sees no devices here,
// since no udev runs). wbfs_win runs as the unprivileged user "nobody".
#include "testsupport/Programs.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <fstream>
#include <memory>

#include <unistd.h>

namespace {

using testsupport::TempFolder;

const char* kBusConfig = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_type="method_call"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
  </policy>
</busconfig>
)";

// A started program that is stopped when the object goes.
struct Running {
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    ~Running()
    {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished();
        }
    }
    // The first line it writes, or empty after half a minute without one (a loaded machine
    // starts a program slowly).
    QString firstLine()
    {
        while (!process->canReadLine())
            if (!process->waitForReadyRead(30000)) return QString();
        return QString::fromUtf8(process->readLine()).trimmed();
    }
};

class DiskServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (geteuid() != 0) GTEST_SKIP() << "loop devices and a second user need root";
        for (const char* tool : {"losetup", "setpriv", "dbus-daemon"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not installed";
        image_ = folder_.path() + "/drive.img";
        std::ofstream(image_).close();
        ASSERT_EQ(::truncate(image_.c_str(), 64 << 20), 0);
        QString out;
        if (testsupport::runProgram(QStringLiteral("losetup"),
                                    {QStringLiteral("-f"), QStringLiteral("--show"), QString::fromStdString(image_)},
                                    &out) != 0)
            GTEST_SKIP() << "no loop device can be made here: " << out.toStdString();
        loop_ = out.trimmed();

        const QString config = QString::fromStdString(folder_.path() + "/bus.conf");
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kBusConfig);
        file.close();
        bus_.process->start(QStringLiteral("dbus-daemon"),
                            {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                             QStringLiteral("--print-address=1")});
        busAddress_ = bus_.firstLine();
        ASSERT_FALSE(busAddress_.isEmpty()) << "the private bus did not start";
    }
    void TearDown() override
    {
        if (!loop_.isEmpty()) testsupport::runProgram(QStringLiteral("losetup"), {QStringLiteral("-d"), loop_});
    }

    void startService(bool refuse)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), busAddress_);
        if (refuse) env.insert(QStringLiteral("FAKE_UDISKS_REFUSE"), QStringLiteral("1"));
        service_.process->setProcessEnvironment(env);
        service_.process->start(QStringLiteral(FAKE_UDISKS), {QString::fromStdString(log())});
        ASSERT_EQ(service_.firstLine(), QStringLiteral("ready"));
    }

    // wbfs_win as the user nobody, with the given system bus.
    int toolAsNobody(const QString& busAddress, const QStringList& args, QString* out)
    {
        QStringList all{QStringLiteral("--reuid"), QStringLiteral("nobody"), QStringLiteral("--regid"),
                        QStringLiteral("nogroup"), QStringLiteral("--clear-groups"), QStringLiteral("env"),
                        QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS=") + busAddress, testsupport::builtTool(), loop_};
        all += args;
        return testsupport::runProgram(QStringLiteral("setpriv"), all, out);
    }

    std::string log() const { return folder_.path() + "/service.log"; }
    std::string head() const
    {
        std::ifstream in(image_, std::ios::binary);
        std::string bytes(4, '\0');
        in.read(bytes.data(), 4);
        return bytes;
    }

    TempFolder folder_;
    std::string image_;
    QString loop_;
    Running bus_, service_;
    QString busAddress_;
};

} // namespace

TEST_F(DiskServiceTest, TheServiceOpensTheDeviceForAUserWithoutPermission)
{
    startService(false);
    QString out;
    ASSERT_EQ(toolAsNobody(busAddress_, {QStringLiteral("init")}, &out), 0) << out.toStdString();
    EXPECT_EQ(head(), "WBFS");
    ASSERT_EQ(toolAsNobody(busAddress_, {QStringLiteral("info")}, &out), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("total:")));

    // Writing asks for O_EXCL, so a device the system uses stays refused by the kernel.
    std::ifstream in(log());
    std::string line, lines;
    while (std::getline(in, line)) lines += line + "\n";
    EXPECT_NE(lines.find(loop_.toStdString() + " rw 128\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find(loop_.toStdString() + " r 0\n"), std::string::npos) << lines;
}

TEST_F(DiskServiceTest, AllRefusalsSayWhyAndHowToGetAccessAndWriteNothing)
{
    startService(true);
    const struct {
        const char* name;
        QString bus;
        const char* why;
    } cases[] = {
        {"the service refuses", busAddress_, "Not authorized"},
        {"no system bus", QStringLiteral("unix:path=/nonexistent/bus"), "system bus is not available"},
    };
    for (const auto& c : cases) {
        QString out;
        EXPECT_NE(toolAsNobody(c.bus, {QStringLiteral("init")}, &out), 0) << c.name;
        EXPECT_TRUE(out.contains(QStringLiteral("no permission to open ") + loop_)) << c.name << ": " << out.toStdString();
        EXPECT_TRUE(out.contains(QLatin1String(c.why))) << c.name << ": " << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("disk group"))) << c.name;
        EXPECT_FALSE(out.contains(QStringLiteral("bad magic"))) << c.name;
        EXPECT_NE(head(), "WBFS") << c.name;
    }
}
