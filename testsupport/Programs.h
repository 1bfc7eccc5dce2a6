#pragma once
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace testsupport {

// Merged: standard output and error joined. StandardOnly: standard output alone. Discarded:
// both go to /dev/null, for programs that leave a process behind holding their output open
// (file system drivers going to the background).
enum class ProgramOutput { Merged, StandardOnly, Discarded };

// Runs a program (found on PATH) without a shell, its input /dev/null, for at most two minutes.
// Returns its exit code, -1 when it could not start, crashed or was stopped at the bound.
// output (when given) gets what it wrote, as ProgramOutput says.
int runProgram(const QString& program, const QStringList& arguments, QString* output = nullptr,
               ProgramOutput which = ProgramOutput::Merged);

// The wbfs_win of this build tree.
QString builtTool();

// Whether a program's output (or any text) holds part.
inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The same runner for tests that name files as byte strings: argv[0] is the program, every
// argument is passed byte for byte, the output is standard output and error joined.
struct RunResult {
    int exitCode = -1;  // -1 when the program could not start, crashed or was stopped
    std::string output;
};
RunResult runProgram(const std::vector<std::string>& argv);
// Runs argv as runProgram does, but kills the program (SIGKILL) as soon as its output holds text
// (or lets it end): what a program leaves behind when killed at a stage of its run, without a
// timing.
RunResult runProgramKilledAt(const std::vector<std::string>& argv, const std::string& text);
// builtTool() with args.
RunResult runTool(const std::vector<std::string>& args);
// The peer tool wwt, quiet (-q), with args.
RunResult runWwt(const std::vector<std::string>& args);

} // namespace testsupport
