#include "kestrom/covers/CoverRun.h"

#include "common/TextCodec.h"

#include <QFileInfo>

namespace kestrom {
namespace {

const QString kCrLf = QStringLiteral("\r\n");

bool fileExists(const QString& folder, const QString& name)
{
    return QFileInfo::exists(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace

CoverFolders coverFolders(const QString& runCoverFolder, const QString& cover3DDirectory,
                          const QString& discArtDirectory)
{
    return {runCoverFolder, cover3DDirectory.isEmpty() ? runCoverFolder : cover3DDirectory,
            discArtDirectory.isEmpty() ? runCoverFolder : discArtDirectory};
}

GameCoverResult fetchGameCovers(CoverFetcher& fetcher, const QString& id, const CoverRunOptions& o)
{
    GameCoverResult result;
    result.id = id;
    // An ID that is no game ID names no file and no URL: its pictures are simply missing.
    const bool valid = isValidGameId(id);
    auto wanted = [&](const QString& folder, const QString& name, bool overwrite) {
        return valid && (!fileExists(folder, name) || overwrite);
    };
    auto cover = [&](const QString& folder, bool is3D) {
        if (valid && !wanted(folder, result.id, o.overwrite))
            return;
        if (!fetcher.DownloadCover(result.id, folder, is3D, o.hold))
            result.missingCovers += 1;
    };
    if (o.types.normal)
        cover(o.folders.cover, false);
    if (o.types.threeD)
        cover(o.folders.cover3D, true);
    if (o.types.discArt && (!valid || wanted(o.folders.discArt, result.id.left(3), o.discArtOverwrite))) {
        if (!fetcher.DownloadDiscArt(result.id, o.folders.discArt, o.hold))
            result.missingDiscArt = true;
    }
    return result;
}

QStringList unwritableFolders(const CoverRunOptions& o)
{
    QStringList bad;
    auto check = [&bad](bool used, const QString& folder) {
        const QFileInfo info(folder);
        if (used && !bad.contains(folder) && (!info.isDir() || !info.isWritable()))
            bad << folder;
    };
    check(o.types.normal, o.folders.cover);
    check(o.types.threeD, o.folders.cover3D);
    check(o.types.discArt, o.folders.discArt);
    return bad;
}

QString missingEntry(CoverListKind list, const QString& id, const QString& screenName)
{
    const QString between = list == CoverListKind::Iso ? QStringLiteral("\t") : kCrLf;
    return id + between + screenName + kCrLf;
}

QString coverReportText(const CoverReport& report, const QString& missingCoversTitle,
                        const QString& missingDiscArtTitle)
{
    QString text;
    if (!report.MissingCovers.isEmpty())
        text += missingCoversTitle + kCrLf + QString(15, QLatin1Char('-')) + kCrLf + report.MissingCovers;
    if (!report.MissingDiscArt.isEmpty())
        text += kCrLf + missingDiscArtTitle + kCrLf + QString(19, QLatin1Char('-')) + kCrLf
                + report.MissingDiscArt;
    return text;
}

QByteArray dlErrorsContent(const QString& reportText)
{
    return common::encodeTextFile(reportText + kCrLf);
}

} // namespace kestrom
