#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace kx {

// A serial port as the system lists it.
struct SerialPortInfo {
    QString name;
    // USB ids, -1 when the port is not a USB port.
    int vendorId = -1;
    int productId = -1;

    bool operator==(const SerialPortInfo& other) const { return name == other.name; }
};

// One open port. Reads run on a background worker and arrive on the owner's thread as
// dataReceived; writes are queued and each reports once all of its bytes went out or it failed.
class SerialConnection : public QObject {
    Q_OBJECT
public:
    // Empty error: every byte of the write was handed to the system.
    using WriteDone = std::function<void(const QString& error)>;

    ~SerialConnection() override;

    virtual QString portName() const = 0;
    bool isOpen() const { return open_; }

    void write(const QByteArray& bytes, WriteDone done = {});
    // Stops the reader and closes the port; a closed connection fails every further write.
    void close();

signals:
    void dataReceived(const QByteArray& chunk);
    // The port stopped delivering: unplugged, hung up, or a read error.
    void readFailed(const QString& error);

protected:
    SerialConnection() = default;
    // Subclasses call this once the port is open and configured.
    void startReader();
    // Writes what the port takes now without blocking; the count, or -1 with the error.
    virtual qint64 writeSome(const char* data, qint64 size, QString* error) = 0;
    // On the reader worker: waits up to timeoutMs for input and reads it. The count read (0 when
    // nothing came), or -1 with the error once the port cannot deliver any more.
    virtual qint64 waitAndRead(char* buffer, qint64 size, int timeoutMs, QString* error) = 0;
    virtual void closeHandle() = 0;
    // Subclass destructors call this before their handle goes away.
    void shutdown();

private:
    struct PendingWrite {
        QByteArray bytes;
        qint64 offset = 0;
        WriteDone done;
    };
    void pump();
    void finishFront(const QString& error);

    bool open_ = true;
    std::atomic<bool> stopReader_{false};
    std::thread reader_;
    std::deque<PendingWrite> pending_;
    bool pumpScheduled_ = false;
    qint64 stalledSinceMs_ = -1;
};

// The system's serial ports: list them, describe one, open one at the engraver's line settings
// (460800 baud, 8 data bits, no parity, 1 stop bit, no flow control).
class SerialBackend {
public:
    virtual ~SerialBackend() = default;
    virtual QStringList listPortNames() = 0;
    virtual std::optional<SerialPortInfo> portInfo(const QString& name) = 0;
    // The open port, or null with the reason in error.
    virtual std::unique_ptr<SerialConnection> open(const QString& name, QString* error) = 0;
};

}  // namespace kx
