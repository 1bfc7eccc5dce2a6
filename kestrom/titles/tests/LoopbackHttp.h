#pragma once
#include <QByteArray>
#include <QHostAddress>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

namespace kestrom::titlestest {

// A small HTTP server on 127.0.0.1 that answers every GET with one configured answer and
// records the request lines. It runs on the test's own event loop, so a client that waits in a
// local event loop (as the download does) is served while it waits.
class LoopbackHttp {
public:
    LoopbackHttp()
    {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] { accept(); });
    }

    bool isListening() const { return server_.isListening(); }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }

    // The answer: status, body and, when cut, a Content-Length larger than the body sent.
    void answer(int status, const QByteArray& body, bool cut = false)
    {
        status_ = status;
        body_ = body;
        cut_ = cut;
    }
    const QStringList& requests() const { return requests_; }

private:
    void accept()
    {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                *buffer += socket->readAll();
                if (!buffer->contains("\r\n\r\n"))
                    return;
                requests_ << QString::fromLatin1(buffer->left(buffer->indexOf("\r\n")));
                const qsizetype length = body_.size() + (cut_ ? 1000 : 0);
                QByteArray reply = "HTTP/1.1 " + QByteArray::number(status_) + " Status\r\n"
                                   "Content-Type: text/plain; charset=utf-8\r\n"
                                   "Content-Length: " + QByteArray::number(length) + "\r\n"
                                   "Connection: close\r\n\r\n" + body_;
                socket->write(reply);
                socket->disconnectFromHost();
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    QTcpServer server_;
    int status_ = 200;
    QByteArray body_;
    bool cut_ = false;
    QStringList requests_;
};

} // namespace kestrom::titlestest
