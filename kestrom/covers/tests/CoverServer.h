#pragma once
#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

namespace testsupport {

// A small HTTP server on loopback for the cover tests: each request target ("/wii/..." with
// its query) gets the answer routed to it, 404 when there is none. It runs on the thread's
// event loop, so it answers while a download waits in its local event loop.
class CoverServer : public QObject {
    Q_OBJECT
public:
    enum class Behaviour {
        Normal,
        StallBeforeHeaders,  // reads the request, never answers
        StallInBody,         // headers and half the body, then nothing
        Trickle,             // the body a few bytes at a time
        CloseInBody,         // half the body of the announced length, then closes
        CloseWithoutLength,  // half the body without a length, then closes
    };
    struct Route {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "image/png";
        QByteArray location;  // for 3xx answers
        Behaviour behaviour = Behaviour::Normal;
    };
    static Route picture(const QByteArray& png, Behaviour behaviour = Behaviour::Normal);
    static Route page(int status, const QByteArray& body, const QByteArray& contentType = "text/html");
    static Route redirect(const QByteArray& location);

    CoverServer();
    bool isListening() const { return server_.isListening(); }
    // "http://127.0.0.1:<port>/"
    QString base() const;
    void route(const QString& target, const Route& answer) { routes_[target] = answer; }
    void routePicture(const QString& target, const QByteArray& png) { route(target, picture(png)); }
    // Every request target in the order they came.
    const QStringList& requests() const { return requests_; }
    void clearRequests() { requests_.clear(); }

private:
    void accept();
    void answer(QTcpSocket* socket, const QString& target);

    QTcpServer server_;
    QMap<QString, Route> routes_;
    QStringList requests_;
    QHash<const QObject*, QByteArray> seen_;  // what each connection sent before its request was whole
};

// A PNG picture of exactly size bytes (padding after its end marker, which readers ignore);
// seed makes pictures of one size differ. size must be at least a few hundred bytes.
QByteArray pngOfSize(int size, int seed = 0);
// A PNG of a few kilobytes drawn from seed.
QByteArray somePng(int seed = 0);

} // namespace testsupport
