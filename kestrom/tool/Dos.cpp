#include "kestrom/tool/Dos.h"

#include <utility>

#include "kestrom/core/EventPump.h"
#include "kestrom/tool/OutputDecoder.h"
#include "platform/Process.h"

#include <QElapsedTimer>

#include <string>

namespace kestrom {

namespace {

// How long one wait for output lasts before pending window events are dispatched again.
constexpr int kWaitSliceMs = 50;
// While output streams in, window events are dispatched after a piece only when this much time
// has passed since the last dispatch, so that a program flooding its output does not spend all
// its time repainting the window.
constexpr qint64 kPumpIntervalMs = 10;

} // namespace

QString DOS::fail(int number, const QString& description)
{
    if (OnReceiveError)
        OnReceiveError(number, description);
    outputs_ = description + QStringLiteral(" ERROR # - ") + QString::number(number);
    live_ = nullptr;
    return QString();
}

void DOS::raiseOutputs(const QString& text)
{
    if (OnReceiveOutputs)
        OnReceiveOutputs(text);
}

// Reads the program's output into total until it ends or a stop comes; true for a stop before
// the output ended.
bool DOS::readOutput(platform::Process& process, QString& total)
{
    live_ = &total;
    OutputDecoder decoder;
    QElapsedTimer sinceDispatch;
    bool dispatchedOnce = false;

    const auto dispatch = [&] {
        pumpEvents();
        live_ = &total;
        sinceDispatch.start();
        dispatchedOnce = true;
    };

    std::string bytes;
    while (true) {
        const platform::Process::ReadStatus status = process.read(bytes, kChunkSize, kWaitSliceMs);
        if (status == platform::Process::ReadStatus::Timeout) {
            // The program is silent: keep the window alive and let a Stop through.
            dispatch();
            if (std::exchange(stoppIt_, false))
                return true;
            continue;
        }
        const bool ended = status != platform::Process::ReadStatus::Data;
        const QString chunk = ended ? decoder.flush() : decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
        total += chunk;
        raiseOutputs(chunk);
        live_ = &total;
        if (ended || !dispatchedOnce || sinceDispatch.elapsed() >= kPumpIntervalMs)
            dispatch();
        if (std::exchange(stoppIt_, false))
            return !ended;
        if (ended)
            return false;
    }
}

QString DOS::ExecuteCommand(const QString& DOSCommand)
{
    lastRunStopped_ = false;
    const platform::StartSettings settings = std::exchange(nextRun_, platform::StartSettings{});
    if (!DOSCommand.isEmpty())
        commandLine_ = DOSCommand;
    if (commandLine_.isEmpty())
        return fail(0, QStringLiteral("Command Line empty"));

    platform::Process process;
    const platform::StartResult started =
        process.start(platform::splitCommandLine(commandLine_.toStdString()), true, settings);
    if (started.failure == platform::StartFailure::Pipe)
        return fail(started.errorCode, QStringLiteral("CreatePipe failed"));
    if (!started.ok())
        return fail(1, QStringLiteral("File Or Command Not Found!"));

    // The run's own output. Outputs shows it while the run is in progress; a nested run started
    // by a handler shows its own until this run reads on.
    QString total;
    const bool stopped = readOutput(process, total);
    raiseOutputs(total);
    if (stopped)
        process.kill();
    process.release();

    outputs_ = std::move(total);
    live_ = nullptr;
    stoppIt_ = false;
    lastRunStopped_ = stopped;
    return outputs_;
}

} // namespace kestrom
