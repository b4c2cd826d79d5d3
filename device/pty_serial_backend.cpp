/*
 * Keeps a process-wide table of ports under one mutex and opens them as non-blocking descriptors.
 * The static methods fill the table; listing and lookup leave out ports that are not present.
 * Opening either duplicates a registered socket or opens a device path and sets it to raw mode,
 * and wraps the descriptor in a connection whose reader thread polls it until shutdown.
 */
#include "device/pty_serial_backend.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <QFileInfo>
#include <map>
#include <mutex>

namespace kx {

namespace {

struct Registry {
    std::mutex mutex;
    std::map<QString, SerialPortInfo> ports;
    // The ports that are sockets, with the socket each open duplicates.
    std::map<QString, int> sockets;
};

Registry& registry() {
    static Registry r;
    return r;
}

// Under the registry's lock.
bool isPresent(const QString& name) {
    // A socket's name is no path, so being registered is enough for it. The mutex is not
    // recursive: locking it again here would hang the callers.
    return registry().sockets.count(name) > 0 || QFileInfo::exists(name);
}

QString errnoText(const char* what) {
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(strerror(errno)));
}

class PtySerialConnection : public SerialConnection {
public:
    // The reader starts in the body, after fd_ is set, because its thread polls fd_ at once.
    PtySerialConnection(QString name, int fd) : name_(std::move(name)), fd_(fd) { startReader(); }
    // Must happen in this destructor: the reader thread and the close both use overrides that are
    // gone by the time the base destructor runs.
    ~PtySerialConnection() override { shutdown(); }

    QString portName() const override { return name_; }

protected:
    qint64 writeSome(const char* data, qint64 size, QString* error) override {
        const ssize_t n = ::write(fd_, data, size_t(size));
        if (n >= 0) return n;
        // Zero means no room for now: the pump keeps the write and tries again, while -1 ends it
        // with the error.
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
        *error = errnoText("write");
        return -1;
    }

    qint64 waitAndRead(char* buffer, qint64 size, int timeoutMs, QString* error) override {
        pollfd p{fd_, POLLIN, 0};
        const int ready = ::poll(&p, 1, timeoutMs);
        if (ready < 0) {
            // Zero sends the reader round its loop, where it looks at the stop flag again.
            if (errno == EINTR) return 0;
            *error = errnoText("poll");
            return -1;
        }
        if (ready == 0) return 0;
        // Tested before the hang-up: a peer that closes after writing can raise both flags, and
        // its last bytes are still read.
        if (p.revents & POLLIN) {
            const ssize_t n = ::read(fd_, buffer, size_t(size));
            if (n > 0) return n;
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
            *error = n == 0 ? QStringLiteral("port hung up") : errnoText("read");
            return -1;
        }
        *error = QStringLiteral("port hung up");
        return -1;
    }

    void closeHandle() override { ::close(fd_); }

private:
    QString name_;
    int fd_;
};

}  // namespace

void PtySerialBackend::addPort(const QString& path, int vendorId, int productId) {
    std::lock_guard lock(registry().mutex);
    registry().ports[path] = SerialPortInfo{path, vendorId, productId};
}

void PtySerialBackend::addSocketPort(const QString& name, int socket, int vendorId, int productId) {
    std::lock_guard lock(registry().mutex);
    registry().ports[name] = SerialPortInfo{name, vendorId, productId};
    // The descriptor itself is stored, so it must stay open while the port is registered.
    registry().sockets[name] = socket;
}

void PtySerialBackend::removePort(const QString& path) {
    std::lock_guard lock(registry().mutex);
    // Connections already open have their own descriptor and go on working.
    registry().ports.erase(path);
    registry().sockets.erase(path);
}

void PtySerialBackend::removeAllPorts() {
    std::lock_guard lock(registry().mutex);
    registry().ports.clear();
    registry().sockets.clear();
}

QStringList PtySerialBackend::listPortNames() {
    std::lock_guard lock(registry().mutex);
    QStringList names;
    for (const auto& [name, info] : registry().ports) {
        if (isPresent(name)) names << name;
    }
    return names;
}

std::optional<SerialPortInfo> PtySerialBackend::portInfo(const QString& name) {
    std::lock_guard lock(registry().mutex);
    const auto it = registry().ports.find(name);
    if (it == registry().ports.end() || !isPresent(name)) return std::nullopt;
    return it->second;
}

std::unique_ptr<SerialConnection> PtySerialBackend::open(const QString& name, QString* error) {
    {
        std::lock_guard lock(registry().mutex);
        const auto socket = registry().sockets.find(name);
        if (socket != registry().sockets.end()) {
            const int fd = ::fcntl(socket->second, F_DUPFD_CLOEXEC, 0);
            // The non-blocking flag belongs to the open socket, not to one descriptor, so the
            // caller's end of the duplicate becomes non-blocking as well.
            if (fd < 0 || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) != 0) {
                *error = errnoText("open");
                if (fd >= 0) ::close(fd);
                return nullptr;
            }
            return std::make_unique<PtySerialConnection>(name, fd);
        }
    }
    const int fd = ::open(name.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = errnoText("open");
        return nullptr;
    }
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) {
        *error = errnoText("tcgetattr");
        ::close(fd);
        return nullptr;
    }
    ::cfmakeraw(&tio);
    ::cfsetispeed(&tio, B460800);
    ::cfsetospeed(&tio, B460800);
    // Eight data bits, no parity, one stop bit, and no hardware flow control to hold writes back.
    tio.c_cflag &= ~(PARENB | CSTOPB | CSIZE | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    // With software flow control on, the bytes 0x11 and 0x13 would be taken as signals instead of
    // data.
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
        *error = errnoText("tcsetattr");
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<PtySerialConnection>(name, fd);
}

}  // namespace kx
