#pragma once
// The texts and the reading of the tidy-up after a tool run that a Stop cut short (see
// StopRepairHandlers.h).
#include <QString>

namespace kestrom {

// Texts of the tidy-up, in English until the message table has them.
struct StopRepairTexts {
    // %1: the space that came back, as the tool prints it ("1.23G").
    static inline const QString spaceBack = QStringLiteral("Stopped: the drive was tidied up, %1 of space came back");
    static inline const QString failed =
        QStringLiteral("Stopped: the drive could not be tidied up; see the tool output");
};

// The space a repair's output says came back (the "X.XXG" of its "freed N blocks (X.XXG)"
// line); empty when the output has no such line.
QString freedSpaceOf(const QString& repairOutput);

} // namespace kestrom
