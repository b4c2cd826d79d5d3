/*
 * A connection's socket is adopted in the constructor's handler, its bytes gather in buffers_
 * until onData() finds the end of the request head, and the request is then stored in received_
 * and answered from routes_. All of this is driven by Qt signals, so the server's thread must
 * process events while a client waits. Routes are looked up when a request arrives, so a test adds
 * them before its client asks.
 */
#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace kx::test {

// A minimal HTTP/1.1 server on 127.0.0.1 for the client tests: each path answers with a canned
// status, headers and body, or holds the connection open without answering.
class HttpTestServer : public QObject {
public:
    struct Route {
        int status = 200;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        bool hang = false;  // accept the request and never answer
    };
    struct Received {
        QByteArray method;
        QByteArray path;
        QHash<QByteArray, QByteArray> headers;  // names in lower case
    };

    HttpTestServer() {
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting sockets, hence the loop until
            // null.
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                socket->setParent(this);
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onData(socket); });
            }
        });
        server_.listen(QHostAddress(QHostAddress::LocalHost), 0);
    }

    bool isListening() const { return server_.isListening(); }
    quint16 port() const { return server_.serverPort(); }
    QString url(const QString& path = {}) const {
        // The path goes in last, so a percent sequence in it such as %20 is not taken for a
        // placeholder.
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
    }

    void route(const QByteArray& path, Route route) { routes_.insert(path, std::move(route)); }
    const QList<Received>& received() const { return received_; }

    // A port on 127.0.0.1 that refuses connections: bound once, then released.
    static quint16 closedPort() {
        QTcpServer probe;
        probe.listen(QHostAddress(QHostAddress::LocalHost), 0);
        // The port must be read before close(), after which serverPort() answers 0.
        const quint16 port = probe.serverPort();
        probe.close();
        return port;
    }

private:
    void onData(QTcpSocket* socket) {
        QByteArray& buffer = buffers_[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        // TCP may split the head anywhere: after "GET /a HT" there is no blank line yet, so the
        // bytes stay buffered until the next readyRead.
        if (end < 0) return;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        buffer.remove(0, end + 4);
        Received request;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                       lines[i].mid(colon + 1).trimmed());
        }
        // Recorded before the lookup, so hanging and unknown paths are listed too.
        received_.append(request);
        // Only the path part selects the route: "/a?x=1" finds "/a", while received() keeps the
        // query.
        const Route route = routes_.value(QUrl(QString::fromLatin1(request.path)).path().toLatin1(),
                                          Route{404, {}, "not here", false});
        if (route.hang) return;
        QByteArray answer =
            "HTTP/1.1 " + QByteArray::number(route.status) + " " + reason(route.status) + "\r\n";
        // A route that sets its own Content-Length keeps it, even one that differs from the body's
        // size.
        bool hasLength = false;
        for (const auto& [name, value] : route.headers) {
            answer += name + ": " + value + "\r\n";
            hasLength = hasLength || name.toLower() == "content-length";
        }
        if (!hasLength) answer += "Content-Length: " + QByteArray::number(route.body.size()) + "\r\n";
        answer += "Connection: close\r\n\r\n" + route.body;
        socket->write(answer);
        // Closes only after the pending bytes are written, so the answer is not cut off.
        socket->disconnectFromHost();
    }

    static QByteArray reason(int status) {
        switch (status) {
            case 200:
                return "OK";
            case 302:
                return "Found";
            case 404:
                return "Not Found";
            case 500:
                return "Internal Server Error";
            default:
                return "Status";
        }
    }

    QTcpServer server_;
    QHash<QByteArray, Route> routes_;
    QHash<QTcpSocket*, QByteArray> buffers_;
    QList<Received> received_;
};

}  // namespace kx::test
