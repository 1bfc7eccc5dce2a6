/*
 * Picks the size out of a repair's output: a line starting "freed 3 blocks (1.23G)" gives "1.23G",
 * brackets left out.
 */
#include "kestrom/operations/StopRepair.h"

#include <QRegularExpression>

namespace kestrom {

QString freedSpaceOf(const QString& repairOutput)
{
    static const QRegularExpression freed(QStringLiteral("(?:^|\\n)freed \\d+ blocks \\((\\d+\\.\\d\\dG)\\)"));
    const QRegularExpressionMatch match = freed.match(repairOutput);
    return match.hasMatch() ? match.captured(1) : QString();
}

} // namespace kestrom
