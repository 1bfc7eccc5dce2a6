#include "kestrom/titles/TitlesDownload.h"

#include "platform/SmallFiles.h"

#include "kestrom/titles/TitlesFile.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QFile>
#include <QSaveFile>

namespace kestrom {
namespace {

// A titles file names its games near the start; an error page or a binary answer does not.
bool looksLikeTitles(const QByteArray& start)
{
    for (const QString& line : parseTitleLines(start))
        if (line.indexOf(QStringLiteral(" = ")) > 0)
            return true;
    return false;
}

constexpr qsizetype kProbeBytes = 64 * 1024;

} // namespace

QUrl titlesDatabaseUrl(const QString& base, const QString& language)
{
    const QUrl url(base + language, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
        || url.host().isEmpty())
        return QUrl();
    return url;
}

TitlesDownload downloadTitlesFile(const QUrl& url, const QString& target, std::chrono::milliseconds timeout)
{
    if (!url.isValid())
        return {false, QStringLiteral("not an http or https address")};
    std::string refusal;
    if (!platform::isReplaceableFile(QFile::encodeName(target).toStdString(), &refusal))
        return {false, QFile::decodeName(refusal.c_str())};
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        return {false, file.errorString()};

    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setTransferTimeout(static_cast<int>(timeout.count()));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = manager.get(request);

    qint64 received = 0;
    QByteArray start;
    QString failure;
    auto take = [&] {
        if (!failure.isEmpty())
            return;
        const QByteArray chunk = reply->readAll();
        received += chunk.size();
        if (start.size() < kProbeBytes)
            start += chunk.left(kProbeBytes - start.size());
        if (received > kMaxTitlesFileBytes) {
            failure = QStringLiteral("the answer is larger than a titles file");
            reply->abort();
        } else if (file.write(chunk) != chunk.size()) {
            failure = file.errorString();
            reply->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, take);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    take();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (failure.isEmpty() && reply->error() != QNetworkReply::NoError)
        failure = reply->errorString();
    else if (failure.isEmpty() && status != 200)
        failure = QStringLiteral("the server answered %1").arg(status);
    else if (failure.isEmpty() && received == 0)
        failure = QStringLiteral("the answer was empty");
    else if (failure.isEmpty() && !looksLikeTitles(start))
        failure = QStringLiteral("the answer holds no titles");
    if (!failure.isEmpty()) {
        file.cancelWriting();
        return {false, failure};
    }
    if (!file.commit())
        return {false, file.errorString()};
    return {true, QString()};
}

} // namespace kestrom
