#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

namespace kestrom {

// Bounds of one download. A server that stops answering ends the download with a failure after
// at most connectMs (no answer yet) or stallMs (no byte for that long), and no download runs
// longer than wholeMs, so a stalling or trickling server cannot hold the window. The defaults
// are a cover's (a few hundred kilobytes); a caller expecting larger answers passes its own.
struct DownloadLimits {
    int connectMs = 10000;            // from the request to the answer's headers
    int stallMs = 10000;              // longest pause between two pieces of the answer
    int wholeMs = 60000;              // the whole request, redirects included
    qint64 maxBytes = 16 * 1024 * 1024;  // the answer's body, held in memory until it is written
    int maxRedirects = 5;
};

enum class DownloadFailure {
    None,
    BadUrl,        // not an http or https URL
    NoAnswer,      // no answer within connectMs
    Stalled,       // no byte within stallMs
    TooSlow,       // not done within wholeMs
    TooLarge,      // more than maxBytes
    HttpStatus,    // the server answered with a status other than 2xx
    Network,       // refused, closed, redirect loop, TLS ...
    Stopped,       // the user stopped it
    Rejected,      // fetched, but the caller did not keep it
    NotWritable,   // the file could not be written
};

struct DownloadResult {
    bool ok = false;           // the file now holds the answer
    int httpStatus = 0;        // of the last answer, 0 when there was none
    qint64 bytes = 0;          // bytes of the answer's body
    DownloadFailure failure = DownloadFailure::None;
    QString error;             // what went wrong, for a person
    QString networkError;      // what the network layer said when it reported an error (also
                               // "Operation canceled" for a download ended by a bound or a Stop)
};

// Lets a Stop button end the download now running (and keeps later ones from starting).
class DownloadStop : public QObject {
    Q_OBJECT
public:
    void request();
    void reset() { requested_ = false; }
    bool isRequested() const { return requested_; }
signals:
    void requested();
private:
    bool requested_ = false;
};

struct DownloadOptions {
    DownloadLimits limits;
    const DownloadStop* stop = nullptr;
};

// Decides on the fetched body whether it is written; true keeps it.
using DownloadAccept = std::function<bool(const QByteArray& body)>;

// Fetches one URL (http or https, redirects followed within the limit, no proxy, no cache)
// and, when the server answered 2xx and accept (if given) agrees, writes the body to a
// temporary name beside file and renames it over file. Any failure leaves file as it was.
// Waits in a local event loop: pending events, the window's included, are dispatched meanwhile.
DownloadResult DownloadFile(const QString& url, const QString& file, const DownloadOptions& options = {},
                            const DownloadAccept& accept = {});

} // namespace kestrom
