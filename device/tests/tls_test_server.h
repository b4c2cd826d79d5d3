/*
 * Runs a small https server inside a test and lets Qt's network code accept its certificate.
 * Accepted sockets feed onData(), which gathers bytes until the request header is whole, records
 * the target and writes the body last given to setBody(). It works through signals, so its thread
 * must run an event loop for requests to be answered. A TrustTestCertificate has to be alive when
 * a client that checks certificates connects.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>

namespace kx::test {

// An https server on 127.0.0.1 with the test certificate of tests/data, answering every request
// with one canned JSON body and keeping each request's target exactly as it came over the wire.
class TlsTestServer : public QObject {
public:
    TlsTestServer() {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(certificate());
        config.setPrivateKey(key());
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        server_.setSslConfiguration(config);
        QObject::connect(&server_, &QTcpServer::pendingConnectionAvailable, this, [this] {
            // One signal may stand for several queued connections, so the queue is drained until
            // it returns null.
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                socket->setParent(this);
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onData(socket); });
            }
        });
        // Port 0 lets the system pick a free port, so servers of parallel tests do not collide;
        // address() reports the chosen one.
        server_.listen(QHostAddress(QHostAddress::LocalHost), 0);
    }

    static QSslCertificate certificate() {
        return QSslCertificate::fromPath(QStringLiteral(KX_TEST_DATA_DIR "/tls_test_cert.pem")).value(0);
    }
    static QSslKey key() {
        QFile file(QStringLiteral(KX_TEST_DATA_DIR "/tls_test_key.pem"));
        file.open(QIODevice::ReadOnly);
        return QSslKey(file.readAll(), QSsl::Ec);
    }

    bool isListening() const { return server_.isListening(); }
    QString address() const { return QStringLiteral("https://127.0.0.1:%1").arg(server_.serverPort()); }
    void setBody(const QByteArray& body) { body_ = body; }
    // The request targets ("/path?query") in arrival order.
    const QList<QByteArray>& targets() const { return targets_; }

private:
    // A header may arrive in several pieces; the bytes stay in the socket's buffer until the blank
    // line ends it. "GET /v?x=1 HTTP/1.1" then splits into three parts and part 1, "/v?x=1", is
    // kept; a line without a space records an empty target.
    void onData(QTcpSocket* socket) {
        QByteArray& pending = buffers_[socket];
        pending += socket->readAll();
        const qsizetype end = pending.indexOf("\r\n\r\n");
        if (end < 0) return;
        const QList<QByteArray> requestLine = pending.left(pending.indexOf("\r\n")).split(' ');
        targets_.append(requestLine.value(1));
        pending.clear();
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                      QByteArray::number(body_.size()) + "\r\nConnection: close\r\n\r\n" + body_);
        // Closes only after the pending response bytes are written.
        socket->disconnectFromHost();
    }

    QSslServer server_;
    QByteArray body_ = "{}";
    QList<QByteArray> targets_;
    QHash<QTcpSocket*, QByteArray> buffers_;
};

// Makes the test certificate trusted by every request made while it lives.
class TrustTestCertificate {
public:
    TrustTestCertificate() : previous_(QSslConfiguration::defaultConfiguration()) {
        QSslConfiguration config = previous_;
        config.addCaCertificate(TlsTestServer::certificate());
        QSslConfiguration::setDefaultConfiguration(config);
    }
    // Puts back the whole earlier process-wide configuration, so nested objects must end in
    // reverse order.
    ~TrustTestCertificate() { QSslConfiguration::setDefaultConfiguration(previous_); }

private:
    QSslConfiguration previous_;
};

}  // namespace kx::test
