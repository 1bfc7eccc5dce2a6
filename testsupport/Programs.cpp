#include "testsupport/Programs.h"

#include <QProcess>

namespace testsupport {

int runProgram(const QString& program, const QStringList& arguments, QString* output, ProgramOutput which)
{
    QProcess process;
    process.setProcessChannelMode(which == ProgramOutput::Merged ? QProcess::MergedChannels
                                                                 : QProcess::SeparateChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(30000))
        return -1;
    process.closeWriteChannel();
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    if (output != nullptr)
        *output = QString::fromUtf8(process.readAllStandardOutput());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QString builtTool()
{
    return QStringLiteral(KESTROM_APP_DIR "/wbfs_win");
}

} // namespace testsupport
