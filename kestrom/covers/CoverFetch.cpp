#include "kestrom/covers/CoverFetch.h"

#include "kestrom/covers/CoverImages.h"

#include <utility>

namespace kestrom {

CoverFetcher::CoverFetcher(CoverServer server, DownloadOptions options)
    : server_(std::move(server)), options_(options)
{
}

void CoverFetcher::resetPlaceholders()
{
    NoPictureSize = -1;
    NoPicture3DSize = -1;
    NoPictureDiscSize = -1;
}

bool CoverFetcher::DownloadCover(QString& id, const QString& folder, bool is3D, bool hold)
{
    return fetchCover(id, folder, is3D, hold, Probe::No);
}

bool CoverFetcher::DownloadDiscArt(const QString& id, const QString& folder, bool hold)
{
    return fetchDiscArt(id, folder, hold, Probe::No);
}

bool CoverFetcher::fetchInto(const QStringList& urls, const QString& file, const DownloadAccept& keep)
{
    if (urls.isEmpty()) {
        lastError_ = QStringLiteral("not a game ID");
        return false;
    }
    for (const QString& url : urls) {
        requested_ << url;
        const DownloadResult r = DownloadFile(url, file, options_, keep);
        if (r.ok)
            return true;
        lastError_ = r.error;
        if (r.httpStatus != 404)
            return false;  // only a picture the server does not have tries the next region
    }
    return false;
}

bool CoverFetcher::fetchCover(QString& id, const QString& folder, bool is3D, bool hold, Probe probe)
{
    // A 3D request probes whenever the normal placeholder is unknown, as the normal one does.
    if (hold && ((is3D && NoPicture3DSize == -1) || NoPictureSize == -1)) {
        QString probeId = QString::fromLatin1(kProbeId);
        fetchCover(probeId, folder, is3D, false, Probe::Yes);
    }
    if (!isValidGameId(id)) {
        lastError_ = QStringLiteral("not a game ID");
        return false;
    }
    id = id.toUpper();
    const CoverRequest request{is3D ? CoverKind::ThreeD : CoverKind::Normal, id, server_.width, server_.height};
    const QStringList urls = coverUrls(server_.profile, server_.base, request);
    const QString file = folder + QLatin1Char('/') + id + QStringLiteral(".png");
    auto keep = [&](const QByteArray& body) {
        const qint64 size = body.size();
        if (size < kMinimumCoverBytes || !isPictureData(body))
            return false;
        if (hold && (size == NoPictureSize || size == NoPicture3DSize))
            return false;
        if (probe == Probe::Yes) {
            (is3D ? NoPicture3DSize : NoPictureSize) = size;
            return false;  // the probe's picture is learned, never stored
        }
        return true;
    };
    return fetchInto(urls, file, keep);
}

bool CoverFetcher::fetchDiscArt(const QString& id, const QString& folder, bool hold, Probe probe)
{
    if (hold && NoPictureDiscSize == -1)
        fetchDiscArt(QString::fromLatin1(kProbeId), folder, false, Probe::Yes);
    if (!isValidGameId(id)) {
        lastError_ = QStringLiteral("not a game ID");
        return false;
    }
    const CoverRequest request{CoverKind::DiscArt, id, server_.width, server_.height};
    const QStringList urls = coverUrls(server_.profile, server_.base, request);
    const QString file = folder + QLatin1Char('/') + id.left(3) + QStringLiteral(".png");
    auto keep = [&](const QByteArray& body) {
        const qint64 size = body.size();
        if (size < kMinimumCoverBytes || !isPictureData(body))
            return false;
        if (hold && size == NoPictureDiscSize)
            return false;
        if (probe == Probe::Yes) {
            NoPictureDiscSize = size;
            return false;
        }
        return true;
    };
    return fetchInto(urls, file, keep);
}

} // namespace kestrom
