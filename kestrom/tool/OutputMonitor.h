#pragma once
#include "kestrom/localisation/MessageTable.h"
#include "kestrom/tool/OutputMode.h"

#include <QString>

namespace kestrom {

class DOS;

// What the monitor shows its output on; the main window implements it.
class MonitorView {
public:
    virtual ~MonitorView() = default;
    // The progress line LblDone.
    virtual void setProgressLine(const QString& text) = 0;
    // Appends text to the tool output box Text1.
    virtual void appendToolOutput(const QString& text) = 0;
    // The number of selected rows of the ISO list LstNew.
    virtual int selectedIsoRows() const = 0;
};

// The state of the main window the monitor reads and writes.
struct MonitorState {
    const kestrom::OutputMode& OutputMode;
    const int& BatchPosition;
    const QString& CurrentGameName;
    bool& PasswordOk;
    const MessageTable& Messages;
};

// The longest progress line handed to the view. A status line shows one line; a program that
// prints megabytes without a line break must not make the window lay out all of it.
inline constexpr int kProgressLineLimit = 4096;

// The handler of the runner's OnReceiveOutputs: shows each piece of output as OutputMode asks
// and, while an archive is probed or unpacked, stops the run at a password prompt (the runner
// gives the program no input to answer it) and clears PasswordOk. Keeps no state of its own.
class OutputMonitor {
public:
    OutputMonitor(MonitorState state, MonitorView& view, DOS& runner);

    void OnReceiveOutputs(const QString& CommandOutputs);

private:
    void showProgress(const QString& text);

    MonitorState state_;
    MonitorView& view_;
    DOS& runner_;
};

// The text mode 5 shows for a piece: its last complete line, lines being ended by CR; empty
// when the piece holds no CR.
QString lastCompleteLine(const QString& chunk);

} // namespace kestrom
