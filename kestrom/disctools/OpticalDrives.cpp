/*
 * Picks the optical drives out of a selector's entry texts, going by the type behind each entry's
 * first character, and cuts the short drive text from an entry.
 */
#include "kestrom/disctools/OpticalDrives.h"

namespace kestrom {

QStringList opticalEntries(const QStringList& entries, const DriveTypeOf& typeOf)
{
    QStringList optical;
    // An empty entry has no first character, so it is skipped before at(0) is reached.
    for (const QString& entry : entries)
        if (!entry.isEmpty() && typeOf(entry.at(0)) == platform::DriveType::Optical)
            optical << entry;
    return optical;
}

QString driveText(const QString& entry)
{
    return entry.left(2);
}

} // namespace kestrom
