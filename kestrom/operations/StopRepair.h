#pragma once
// The texts and the reading of the tidy-up after a tool run that a Stop cut short (see
// StopRepairHandlers.h).
#include <QString>

namespace kestrom {

// Messages of the tidy-up in the status line. spaceBack's %1: the space that came back, as the
// tool prints it ("1.23G").
struct StopRepairTexts {
    static constexpr int spaceBack = 155;
    static constexpr int failed = 156;
};

// The space a repair's output says came back (the "X.XXG" of its "freed N blocks (X.XXG)"
// line); empty when the output has no such line.
QString freedSpaceOf(const QString& repairOutput);

} // namespace kestrom
