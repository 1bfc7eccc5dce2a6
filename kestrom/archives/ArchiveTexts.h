#pragma once
// User-visible texts of the archive support that the message table does not hold (English).
#include <QString>

namespace kestrom::archive_texts {

inline QString storeUnavailable()
{
    return QStringLiteral("No password store (Secret Service) is running: passwords are kept for this run only.");
}

inline QString storeUnavailableTitle()
{
    return QStringLiteral("Store Password");
}

} // namespace kestrom::archive_texts
