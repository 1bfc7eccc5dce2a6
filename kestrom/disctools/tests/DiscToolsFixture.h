#pragma once
// A temporary application folder for the disc tools: the real wbfs_win and Vellard.so of this
// build tree, WBFS image drives in Drives.txt, disc images attached as optical drives in
// OpticalDrives.txt, a temporary folder of its own, and the main window started on it.
#include "common/ScriptedPrompts.h"
#include "kestrom/core/StartupHandlers.h"
#include "kestrom/window/Wbfs.h"
#include "testsupport/AppFolder.h"
#include "testsupport/Files.h"
#include "testsupport/Programs.h"
#include "testsupport/WiiDisc.h"
#include "testsupport/window/TestWindow.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

namespace kestrom::disctest {

class DiscToolsFixture {
public:
    explicit DiscToolsFixture(bool withDiscReader = true)
    {
        valid_ = app.isValid() && temp_.isValid() && app.copyRealTool() &&
                 (!withDiscReader || QFile::copy(QStringLiteral(KESTROM_APP_DIR "/Vellard.so"),
                                                 app.file(QStringLiteral("Vellard.so"))));
        const QByteArray old = qgetenv("TMPDIR");
        oldTemp_ = old;
        hadTemp_ = qEnvironmentVariableIsSet("TMPDIR");
        qputenv("TMPDIR", temp_.path().toUtf8());
    }
    ~DiscToolsFixture()
    {
        window_.reset();
        if (hadTemp_)
            qputenv("TMPDIR", oldTemp_);
        else
            qunsetenv("TMPDIR");
    }

    bool valid() const { return valid_; }
    // The folder the programs take as the system temporary folder, ending in "/".
    QString temp() const { return temp_.path() + QLatin1Char('/'); }

    // A synthetic Wii disc of the application folder attached as an optical drive.
    bool attachOpticalDisc(QChar letter, const QString& name, const QString& id, int dataMiB = 2)
    {
        if (!testsupport::writeDisc(app.file(name), id, "Disc " + id.toLatin1(), dataMiB))
            return false;
        QFile list(app.file(QStringLiteral("OpticalDrives.txt")));
        if (!list.open(QIODevice::WriteOnly | QIODevice::Append))
            return false;
        const QByteArray line = QString(letter).toLatin1() + ": " + QFile::encodeName(app.file(name)) + "\n";
        return list.write(line) == line.size();
    }

    // The window with the start-up routine run (drive selector filled, first WBFS drive read).
    Wbfs& openWindow()
    {
        window_ = makeTestWindow(app.path(), &prompts);
        Form_Load(*window_);
        return *window_;
    }

    testsupport::AppFolder app;
    common::ScriptedPrompts prompts;

private:
    QTemporaryDir temp_;
    std::unique_ptr<Wbfs> window_;
    QByteArray oldTemp_;
    bool hadTemp_ = false;
    bool valid_ = false;
};

// True when image is disc followed by nothing but zeros (a drive stores whole blocks).
inline bool isPaddedCopy(const QByteArray& image, const QByteArray& disc)
{
    if (image.size() < disc.size() || !image.startsWith(disc))
        return false;
    for (qsizetype i = disc.size(); i < image.size(); ++i)
        if (image[i] != '\0')
            return false;
    return true;
}

// The disc with this ID on a WBFS image, extracted by wwt; empty when that fails.
inline QByteArray extractWithWwt(const QString& image, const QString& id, const QString& folder)
{
    const QString out = folder + id + QStringLiteral("-wwt.iso");
    QFile::remove(out);
    if (testsupport::runProgram(QStringLiteral("wwt"),
                                {QStringLiteral("EXTRACT"), QStringLiteral("--part"), image,
                                 QStringLiteral("--raw"), QStringLiteral("--iso"), id + QLatin1Char('=') + out}) != 0)
        return {};
    const QByteArray bytes = testsupport::readFile(out);
    QFile::remove(out);
    return bytes;
}

} // namespace kestrom::disctest
