#pragma once
// The tidy-up after a tool run that a Stop cut short: the tool's free-table repair gives back
// the blocks a killed add or remove left marked used, and the window says how much came back.

namespace kestrom {

class Wbfs;

// When the last run of DOS1 was cut short by a stop: runs the repair on the selected drive,
// adds its output to Text1 and says in LblDone how much space came back. Does nothing otherwise.
void repairAfterStop(Wbfs& window);

} // namespace kestrom
