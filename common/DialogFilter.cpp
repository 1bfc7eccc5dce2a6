/*
 * Turns filter and extension strings into the forms QFileDialog takes, by plain string splitting
 * and with no shared state.
 */
#include "common/DialogFilter.h"

namespace common {

QStringList qtNameFilters(const QString& filter)
{
    QStringList result;
    if (filter.isEmpty()) return result;
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        const QString description = parts[i].trimmed();
        QString patterns = i + 1 < parts.size() ? parts[i + 1].trimmed() : QString();
        QStringList list;
        for (const QString& p : patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString t = p.trimmed();
            if (!t.isEmpty()) list.append(t);
        }
        if (list.isEmpty()) list.append(QStringLiteral("*"));
        // A closing bar leaves an empty part with no partner: "ISO|*.iso|" splits into three, and
        // the third is skipped here instead of becoming " (*)".
        if (description.isEmpty() && i + 1 >= parts.size()) continue;
        result.append(QStringLiteral("%1 (%2)").arg(description, list.join(QLatin1Char(' '))));
    }
    return result;
}

QString defaultSuffix(const QString& defaultExtension)
{
    QString s = defaultExtension.trimmed();
    if (s.startsWith(QLatin1Char('*'))) s.remove(0, 1);
    if (s.startsWith(QLatin1Char('.'))) s.remove(0, 1);
    // Tested after one "*" and one "." are stripped, so "*.*" is down to "*" here and gives no
    // suffix.
    if (s.contains(QLatin1Char('*')) || s.contains(QLatin1Char('?'))) return QString();
    return s;
}

} // namespace common
