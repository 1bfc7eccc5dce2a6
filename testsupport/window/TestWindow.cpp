/*
 * Builds the program's main window for tests. The drive roots are set before the window is
 * constructed, then its timer is stopped and its questions and Shift key are redirected.
 * startTestWindow goes on to show the window if asked and runs Form_Load last, so that the
 * start-up already meets these replacements.
 */
#include "testsupport/window/TestWindow.h"

#include "kestrom/core/StartupHandlers.h"
#include "platform/Drives.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimer>

namespace kestrom {

void hideSystemDrives()
{
    const QString empty = QCoreApplication::applicationDirPath() + QStringLiteral("/no-system-drives");
    QDir().mkpath(empty + QStringLiteral("/sys/block"));
    QDir().mkpath(empty + QStringLiteral("/dev"));
    platform::useSystemRootsForTesting(QFile::encodeName(empty + QStringLiteral("/sys")).toStdString(),
                                       QFile::encodeName(empty + QStringLiteral("/dev")).toStdString());
}

std::unique_ptr<Wbfs> makeTestWindow(const QString& applicationFolder, common::Prompts* prompts, bool systemDrives)
{
    // Both branches set the roots, so that the choice made for an earlier window does not carry
    // over to this one.
    if (systemDrives)
        platform::useSystemRootsForTesting(std::string(), std::string());
    else
        hideSystemDrives();
    auto w = std::make_unique<Wbfs>(applicationFolder);
    w->Timer1->stop();
    w->setShiftQuery([] { return false; });
    w->setPrompts(prompts);
    return w;
}

std::unique_ptr<Wbfs> startTestWindow(const QString& applicationFolder, common::Prompts* prompts, TestWindowStart start)
{
    auto w = makeTestWindow(applicationFolder, prompts, start.systemDrives);
    if (start.shown)
        w->show();
    Form_Load(*w);
    return w;
}

} // namespace kestrom
