#pragma once
#include "kestrom/covers/CoverUrls.h"
#include "kestrom/network/Download.h"

#include <QString>

namespace kestrom {

// A picture shorter than this is never kept: servers answer missing pictures with short pages.
inline constexpr qint64 kMinimumCoverBytes = 1024;
// The ID asked for to learn what the server sends for a game it has no picture of.
inline constexpr const char* kProbeId = "abcdef";

struct CoverServer {
    CoverUrlProfile profile = kDefaultCoverUrlProfile;
    QString base = QString::fromLatin1(kDefaultCoverServerBase);  // ends in "/"
    int width = 0;    // CoverWidth, CoverHeight: 0 = the server's standard picture
    int height = 0;
};

// The requests of one cover run and what it learns of the server's placeholder picture.
class CoverFetcher {
public:
    CoverFetcher(CoverServer server, DownloadOptions options);

    // Forgets the placeholder sizes (-1: not yet learned), as at the start of every run.
    void resetPlaceholders();

    // Fetches the normal (is3D false) or 3D cover of id into folder/ID.png, id coming back in
    // upper case. With hold, a placeholder picture (as learned by a probe request) is not kept.
    // True when the picture was obtained; false leaves an existing file as it was.
    bool DownloadCover(QString& id, const QString& folder, bool is3D, bool hold);
    // Fetches the disc art of id into folder/<first three characters of id>.png.
    bool DownloadDiscArt(const QString& id, const QString& folder, bool hold);

    qint64 NoPictureSize = -1;
    qint64 NoPicture3DSize = -1;
    qint64 NoPictureDiscSize = -1;

    // Every URL asked for, in order (the report of a run and the tests read it).
    const QStringList& requested() const { return requested_; }
    // What went wrong with the last request that failed.
    const QString& lastError() const { return lastError_; }

private:
    enum class Probe { No, Yes };
    bool fetchCover(QString& id, const QString& folder, bool is3D, bool hold, Probe probe);
    bool fetchDiscArt(const QString& id, const QString& folder, bool hold, Probe probe);
    // Tries the URLs in order while the server answers 404; keep decides on each body.
    bool fetchInto(const QStringList& urls, const QString& file, const DownloadAccept& keep);

    CoverServer server_;
    DownloadOptions options_;
    QStringList requested_;
    QString lastError_;
};

} // namespace kestrom
