#include "kestrom/covers/CoverUrls.h"

namespace kestrom {
namespace {

QChar regionChar(const QString& id)
{
    return id.size() >= 4 ? id.at(3).toUpper() : QChar();
}

QString classicUrl(const QString& base, const CoverRequest& r, const QString& id)
{
    const QString wii = base + QStringLiteral("wii/");
    switch (r.kind) {
    case CoverKind::Normal:
        if (r.width == 0)
            return wii + classicRegion(id) + QStringLiteral("/download.php?file=") + id + QStringLiteral(".png");
        return wii + QStringLiteral("resize/") + classicRegion(id) + QLatin1Char('/') + QString::number(r.width)
               + QLatin1Char('/') + QString::number(r.height) + QLatin1Char('/') + id + QStringLiteral(".png");
    case CoverKind::ThreeD: {
        const int w = r.width == 0 ? 160 : r.width;
        const int h = r.height == 0 ? 225 : r.height;
        return wii + QStringLiteral("3d/") + QString::number(w) + QLatin1Char('/') + QString::number(h)
               + QLatin1Char('/') + id + QStringLiteral(".png");
    }
    case CoverKind::DiscArt:
        return wii + QStringLiteral("discs/") + id.left(3) + QStringLiteral(".png");
    }
    return QString();
}

QString gameTdbType(CoverKind kind)
{
    switch (kind) {
    case CoverKind::Normal: return QStringLiteral("cover");
    case CoverKind::ThreeD: return QStringLiteral("cover3D");
    case CoverKind::DiscArt: return QStringLiteral("disc");
    }
    return QString();
}

} // namespace

bool isValidGameId(const QString& id)
{
    if (id.size() != 6)
        return false;
    for (const QChar c : id) {
        const char16_t u = c.unicode();
        const bool ok = (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
        if (!ok)
            return false;
    }
    return true;
}

QString classicRegion(const QString& id)
{
    const QChar c = id.size() >= 4 ? id.at(3) : QChar();
    if (c == QLatin1Char('E'))
        return QStringLiteral("ntsc");
    if (c == QLatin1Char('J') || c == QLatin1Char('K'))
        return QStringLiteral("ntscj");
    return QStringLiteral("pal");
}

QStringList gameTdbRegions(const QString& id)
{
    const QString en = QStringLiteral("EN");
    switch (regionChar(id).unicode()) {
    case u'E': return {QStringLiteral("US")};
    case u'J': return {QStringLiteral("JA")};
    case u'K': return {QStringLiteral("KO")};
    case u'D': return {QStringLiteral("DE"), en};
    case u'F': return {QStringLiteral("FR"), en};
    case u'S': return {QStringLiteral("ES"), en};
    case u'I': return {QStringLiteral("IT"), en};
    case u'H': return {QStringLiteral("NL"), en};
    default: return {en};
    }
}

QStringList coverUrls(CoverUrlProfile profile, const QString& base, const CoverRequest& request)
{
    if (!isValidGameId(request.id))
        return {};
    const QString id = request.id.toUpper();
    if (profile == CoverUrlProfile::Classic)
        return {classicUrl(base, request, id)};
    QStringList urls;
    for (const QString& region : gameTdbRegions(id))
        urls << base + QStringLiteral("wii/") + gameTdbType(request.kind) + QLatin1Char('/') + region
                    + QLatin1Char('/') + id + QStringLiteral(".png");
    return urls;
}

} // namespace kestrom
