#pragma once
#include <QString>
#include <QStringList>

namespace testsupport {

enum class ProgramOutput { Merged, StandardOnly };

// Runs a program without a shell, its input closed, for at most two minutes. Returns its exit
// code, -1 when it could not start, crashed or was stopped at the bound. output (when given)
// gets what it wrote: standard output and error joined, or standard output alone.
int runProgram(const QString& program, const QStringList& arguments, QString* output = nullptr,
               ProgramOutput which = ProgramOutput::Merged);

// The wbfs_win of this build tree.
QString builtTool();

} // namespace testsupport
