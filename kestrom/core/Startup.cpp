#include "kestrom/core/Startup.h"

namespace kestrom {

QString programVersion()
{
    return QStringLiteral("%1.%2.%3")
        .arg(KESTROM_VERSION_MAJOR)
        .arg(KESTROM_VERSION_MINOR)
        .arg(KESTROM_VERSION_PATCH);
}

QString windowCaption()
{
    return QStringLiteral("Tolvar\u00b4s Kestrom    Version ") + programVersion();
}

} // namespace kestrom
