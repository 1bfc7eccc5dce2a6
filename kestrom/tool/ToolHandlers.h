#pragma once
#include "kestrom/tool/OutputMode.h"
#include "kestrom/tool/WbfsTool.h"

#include <QString>

namespace kestrom {

class Wbfs;

// The window's console runner DOS1 and its output monitor, wired to LblDone and Text1.
// Call once when the window is built.
void connectToolHandlers(Wbfs& window);

// The command lines of the WBFS tool in the window's application folder.
WbfsTool wbfsTool(const Wbfs& window);

// Runs one console command through DOS1 with the given OutputMode and sets it back to
// kOutputIdle afterwards; returns the whole output (empty when the program could not
// be started). Pending window events are dispatched while it runs.
QString runConsoleCommand(Wbfs& window, const QString& commandLine, OutputMode outputMode);

// The longest line the tool output box Text1 shows; the rest of a longer line is left out.
// A program can print megabytes without a line break, and laying out such a line would hold
// the window for minutes.
inline constexpr int kToolOutputLineLimit = 4096;

// The tool output box Text1: setToolOutputText replaces its text, appendToolOutputText adds to its end
// (without a line break of its own). Both keep every line within kToolOutputLineLimit.
void setToolOutputText(Wbfs& window, const QString& text);
void appendToolOutputText(Wbfs& window, const QString& text);

} // namespace kestrom
