#include "kestrom/tool/ToolHandlers.h"

#include "kestrom/tool/OutputMonitor.h"
#include "kestrom/window/GameList.h"
#include "kestrom/window/Wbfs.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTextCursor>

namespace kestrom {

namespace {

// The window as the output monitor sees it: the progress line LblDone, the tool output box
// Text1 and the number of selected rows of the ISO list.
class WindowMonitorView : public MonitorView {
public:
    explicit WindowMonitorView(Wbfs& window) : window_(window) {}

    void setProgressLine(const QString& text) override { window_.LblDone->setText(text); }

    void appendToolOutput(const QString& text) override
    {
        if (text.isEmpty())
            return;
        QPlainTextEdit* box = window_.Text1;
        QTextCursor cursor(box->document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(text);
    }

    int selectedIsoRows() const override
    {
        return static_cast<int>(window_.LstNew->selectedItems().size());
    }

private:
    Wbfs& window_;
};

} // namespace

void connectToolHandlers(Wbfs& window)
{
    window.monitorView = std::make_unique<WindowMonitorView>(window);
    AppState& s = window.state;
    window.outputMonitor = std::make_unique<OutputMonitor>(
        MonitorState{s.OutputMode, s.BatchPosition, s.CurrentGameName, s.PasswordOk, s.MessageTable},
        *window.monitorView, window.DOS1);
    OutputMonitor* monitor = window.outputMonitor.get();
    window.DOS1.OnReceiveOutputs = [monitor](const QString& CommandOutputs) {
        monitor->OnReceiveOutputs(CommandOutputs);
    };
    // A run that cannot start reaches its caller as empty output; the window shows nothing.
    window.DOS1.OnReceiveError = [](int, const QString&) {};
}

WbfsTool wbfsTool(const Wbfs& window)
{
    return WbfsTool(window.applicationFolder());
}

QString runConsoleCommand(Wbfs& window, const QString& commandLine, int outputMode)
{
    window.state.OutputMode = outputMode;
    const QString output = window.DOS1.ExecuteCommand(commandLine);
    window.state.OutputMode = kOutputIdle;
    return output;
}

} // namespace kestrom
