/*
 * Runs a small https server inside the test process. start() has the openssl program make a key
 * and certificate, listens on a free port and adds the certificate to the process's default TLS
 * configuration. Each connection then goes through accept(), which collects the request headers
 * and redirects, holds or answers. The sockets work through signals, so the event loop must run
 * while a client downloads. The reply is read when it is sent, so a test can change it between
 * requests.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QPointer>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <memory>

namespace kx::test {

// An https server on localhost for download tests, with a certificate made for the run and
// trusted by this process only. It answers every GET with one prepared reply.
class LocalTlsServer : public QObject {
public:
    struct Reply {
        int status = 200;
        QByteArray body;
        // Without it the body's end is the connection's end, so the client cannot know the size.
        bool sendLength = true;
        // The reply waits until release().
        bool hold = false;
    };
    // A request for this path is sent on to the address instead.
    QByteArray movedPath;
    QString movedTo;

    // False (with the reason) when no certificate could be made or the port not opened.
    bool start(QString* error) {
        if (!dir_.isValid()) return fail(error, QStringLiteral("no temporary folder"));
        const QString key = dir_.filePath(QStringLiteral("key.pem"));
        const QString cert = dir_.filePath(QStringLiteral("cert.pem"));
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"), {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                                                  key, "-out", cert, "-days", "1", "-subj", "/CN=localhost",
                                                  "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1"});
        if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) {
            return fail(error, QStringLiteral("openssl could not make a certificate: ") +
                                   QString::fromLocal8Bit(openssl.readAllStandardError()));
        }
        const QList<QSslCertificate> certificates = QSslCertificate::fromPath(cert);
        QFile keyFile(key);
        if (certificates.isEmpty() || !keyFile.open(QIODevice::ReadOnly))
            return fail(error, "unreadable certificate");
        certificate_ = certificates.first();
        QSslConfiguration serverConfig = QSslConfiguration::defaultConfiguration();
        serverConfig.setLocalCertificate(certificate_);
        serverConfig.setPrivateKey(QSslKey(&keyFile, QSsl::Rsa));
        server_.setSslConfiguration(serverConfig);
        // QSslServer puts a connection in the pending queue only after its TLS handshake, and this
        // signal follows that; newConnection would come too early.
        connect(&server_, &QSslServer::pendingConnectionAvailable, this, &LocalTlsServer::accept);
        if (!server_.listen(QHostAddress::LocalHost, 0)) return fail(error, server_.errorString());

        previousDefault_ = QSslConfiguration::defaultConfiguration();
        // Reaches only sockets and requests created after this call that bring no configuration of
        // their own, so start() has to come before the client's.
        QSslConfiguration trusting = previousDefault_;
        trusting.addCaCertificate(certificate_);
        QSslConfiguration::setDefaultConfiguration(trusting);
        return true;
    }

    // Restores what start() saved, so servers that overlap must end in reverse order. With A
    // started before B, ending A first and B second would put back the configuration that trusts
    // A.
    ~LocalTlsServer() override {
        if (!certificate_.isNull()) QSslConfiguration::setDefaultConfiguration(previousDefault_);
    }

    QString url(const QString& path, const QString& host = QStringLiteral("localhost")) const {
        return QStringLiteral("https://%1:%2%3").arg(host).arg(server_.serverPort()).arg(path);
    }

    Reply reply;
    int requests = 0;

    // Answers the waiting requests with the reply as it is now, and later ones at once. A client
    // that hung up meanwhile has left a null pointer, which is skipped.
    void release() {
        reply.hold = false;
        for (const QPointer<QSslSocket>& socket : held_)
            if (socket) answer(socket);
        held_.clear();
    }

private:
    static bool fail(QString* error, const QString& reason) {
        if (error) *error = reason;
        return false;
    }

    void accept() {
        while (QTcpSocket* next = server_.nextPendingConnection()) {
            auto* socket = qobject_cast<QSslSocket*>(next);
            auto request = std::make_shared<QByteArray>();
            connect(socket, &QSslSocket::readyRead, socket, [this, socket, request] {
                request->append(socket->readAll());
                // The headers may arrive in several pieces; nothing is decided before the blank
                // line that ends them.
                if (!request->contains("\r\n\r\n")) return;
                ++requests;
                // The space after the path makes the match exact: /pkg does not catch a request
                // for /pkg/fw.bin.
                if (!movedPath.isEmpty() && request->startsWith("GET " + movedPath + " ")) {
                    socket->write("HTTP/1.1 302 Found\r\nLocation: " + movedTo.toUtf8() +
                                  "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    socket->disconnectFromHost();
                } else if (reply.hold) {
                    held_ << socket;
                } else {
                    answer(socket);
                }
            });
            connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    void answer(QSslSocket* socket) {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " X\r\nConnection: close\r\n";
        if (reply.sendLength) head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
        socket->write(head + "\r\n" + reply.body);
        // Closes only after the written bytes have gone out, so a large body is not cut short.
        socket->disconnectFromHost();
    }

    QTemporaryDir dir_;
    QSslServer server_;
    QSslCertificate certificate_;
    QSslConfiguration previousDefault_;
    QList<QPointer<QSslSocket>> held_;
};

}  // namespace kx::test
