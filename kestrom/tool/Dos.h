#pragma once
#include <QString>

#include "platform/Process.h"

#include <functional>
#include <string>
#include <vector>

namespace kestrom {

// The console runner: runs one console program hidden, with its standard output and standard
// error joined into one pipe and no input, hands every piece of output (at most 256 bytes, as
// text) to its owner while the window keeps processing events, and returns the whole output.
//
// Events of one run, in this order:
//   - OnReceiveError(number, description) once, when the run cannot start (nothing else follows);
//   - OnReceiveOutputs(chunk) for every piece read;
//   - OnReceiveOutputs("") for the read that finds the output ended (skipped after a stop);
//   - OnReceiveOutputs(whole output of the run).
// Between pieces (and while the program is silent) pending window events are dispatched; a
// handler may then set StoppIt, which ends the reading after the current piece and ends the
// program with everything it started. A run that ends normally leaves the program alone: one that
// closed its output but runs on keeps running and is collected when it ends.
class DOS {
public:
    // Bytes read at most per piece.
    static constexpr int kChunkSize = 256;

    // Runs DOSCommand, or the current CommandLine when DOSCommand is empty, and returns Outputs;
    // empty text when the program cannot be started (then Outputs holds the error text).
    // The command line is split into a program and its arguments (double quotes group, no
    // shell; see platform::splitCommandLine).
    QString ExecuteCommand(const QString& DOSCommand = QString());

    QString CommandLine() const { return commandLine_; }
    void setCommandLine(const QString& DOSCommand) { commandLine_ = DOSCommand; }

    // Everything read in the current or last run, or the error text of a failed start.
    QString Outputs() const { return live_ != nullptr ? *live_ : outputs_; }

    // Variables ("NAME=value") and a starting folder for the next run only; they are forgotten
    // when it starts. A secret such as an archive password goes to the program this way, never on
    // its command line, which every user of the system can read.
    void setNextRun(std::vector<std::string> environment, const QString& workingDirectory)
    {
        nextRun_.environment = std::move(environment);
        nextRun_.workingDirectory = workingDirectory.toStdString();
    }

    bool StoppIt() const { return stoppIt_; }
    void setStoppIt(bool stop) { stoppIt_ = stop; }
    // Whether the last run was ended by a stop before the program's output ended: the program
    // was killed and may have left its work half done.
    bool lastRunStopped() const { return lastRunStopped_; }

    std::function<void(const QString& CommandOutputs)> OnReceiveOutputs;
    std::function<void(int ErrorNumner, const QString& Description)> OnReceiveError;

private:
    QString fail(int number, const QString& description);
    void raiseOutputs(const QString& text);
    bool readOutput(platform::Process& process, QString& total);

    QString commandLine_;
    QString outputs_;
    const QString* live_ = nullptr; // output of the run in progress, when one is
    bool stoppIt_ = false;
    bool lastRunStopped_ = false;
    platform::StartSettings nextRun_;
};

} // namespace kestrom
