/*
 * Judges a finished run by searching its whole output for fixed phrases, since the text is all
 * these functions receive. The broader verdicts build on the narrower ones: noUsableDrive includes
 * notWbfsDrive, and toolFailed includes noUsableDrive.
 */
#include "kestrom/tool/ToolVerdicts.h"

#include <initializer_list>

namespace kestrom {

namespace {

bool containsAny(const QString& output, std::initializer_list<const char*> words)
{
    // The match is case-sensitive and may fall anywhere in the output, so the phrases must keep
    // the tool's exact spelling.
    for (const char* word : words)
        if (output.contains(QLatin1String(word)))
            return true;
    return false;
}

} // namespace

bool driveListEmpty(const QString& output)
{
    return containsAny(output, {"wbfs is empty"});
}

bool notWbfsDrive(const QString& output)
{
    return containsAny(output, {"bad magic", "could not open", "could not get"});
}

bool noUsableDrive(const QString& output)
{
    return notWbfsDrive(output) || containsAny(output, {"Usage:"});
}

bool driveFull(const QString& output)
{
    return containsAny(output, {"no space left on device"});
}

bool unableToOpenDiscFile(const QString& output)
{
    return containsAny(output, {"unable to open disc file"});
}

bool unableToWriteDiscFile(const QString& output)
{
    return containsAny(output, {"unable to write disc file"});
}

bool toolFailed(const QString& output)
{
    // "unable to" covers both disc file verdicts; "wbfs is empty" is absent, so an empty drive is
    // no failure.
    return noUsableDrive(output)
           || containsAny(output, {"unable to", "could not", "is not on this partition", "no space left"});
}

} // namespace kestrom
