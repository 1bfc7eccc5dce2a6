#pragma once
#include "common/Prompts.h"
#include "kestrom/window/Wbfs.h"

#include <QString>
#include <memory>

namespace kestrom {

// The window lists the drives attached in its application folder's Drives.txt but none of this
// machine's block devices: tests running alongside make loop devices (some of them WBFS) that
// would otherwise come and go in its lists.
// The empty fake /sys and /dev live beside the test programs (never in a temporary folder a
// test may be watching).
void hideSystemDrives();

// A main window for tests on the given application folder: questions go to prompts, the drive
// watch is stopped (tests fire it themselves), Shift counts as never held, and only the drives
// of the application folder are listed (hideSystemDrives).
// systemDrives: list this machine's block devices too (tests of real loop devices).
std::unique_ptr<Wbfs> makeTestWindow(const QString& applicationFolder, common::Prompts* prompts,
                                     bool systemDrives = false);

struct TestWindowStart {
    bool shown = false;        // show the window before it starts, as the program does
    bool systemDrives = false; // as for makeTestWindow
};
// makeTestWindow, then the start-up the program runs when the window loads (Form_Load).
std::unique_ptr<Wbfs> startTestWindow(const QString& applicationFolder, common::Prompts* prompts,
                                      TestWindowStart start = {});

} // namespace kestrom
