#pragma once
#include <QString>

namespace kestrom {

// What the WBFS tool's output says about a run, read from the words the tool prints. Each takes
// the whole output of one run (several lines, CR LF ended, as the runner returns it).

// "list": the drive holds no games ("wbfs is empty").
bool driveListEmpty(const QString& output);

// "list": the drive is no usable WBFS drive ("bad magic", "could not open", "could not get").
bool notWbfsDrive(const QString& output);

// "list" as the ISO scan reads it: no usable WBFS drive, a usage text (no drive named) included.
bool noUsableDrive(const QString& output);

// "add", "addall": the drive ran out of room for the game ("no space left on device").
bool driveFull(const QString& output);

// "extract", "extractciso": the image file could not be made; nothing was written to it
// ("unable to open disc file").
bool unableToOpenDiscFile(const QString& output);

// "extract", "extractciso": writing the image broke off (a full disk): the file is cut short
// ("unable to write disc file").
bool unableToWriteDiscFile(const QString& output);

// Any command: the tool reports a failure of whatever kind (an open, a write, a missing game,
// a full drive, a damaged partition or a wrong command line).
bool toolFailed(const QString& output);

} // namespace kestrom
