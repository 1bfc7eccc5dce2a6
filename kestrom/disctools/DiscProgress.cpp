#include "kestrom/disctools/DiscProgress.h"

#include "kestrom/disctools/DiscToolTexts.h"
#include "vellard/Vellard.h"

#include <cmath>
#include <cstring>

namespace kestrom {

namespace {

QString megabytes(quint64 bytes)
{
    // Half a MiB rounds to the even neighbour, as the integer conversion of the design does.
    return QString::number(static_cast<qint64>(std::nearbyint(static_cast<double>(bytes) / 1048576.0)));
}

} // namespace

QString extractProgressText(const MessageTable& messages, int mode, quint64 bytes, int error)
{
    switch (mode) {
    case VELLARD_PROGRESS: return megabytes(bytes) + messages[96];
    case VELLARD_RESUMING: return messages[98] + megabytes(bytes) + QStringLiteral(" MB");
    case VELLARD_RETRYING: return messages[100];
    case VELLARD_DONE: return messages[102];
    default:
        return messages[kTextCopyFailed] + QString::fromLocal8Bit(std::strerror(error));
    }
}

} // namespace kestrom
