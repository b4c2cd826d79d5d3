#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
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

    // Takes back an armed write that has not gone out yet: nothing the owner writes is ever followed
    // by bytes armed before it (a packet after a reset would run on).
    void write(const QByteArray& bytes, WriteDone done = {});
    // Stops the reader and closes the port; a closed connection fails every further write.
    void close();

    // Leaves bytes with the reader worker, to be written the moment it has read `okLines` more lines
    // "ok" and nothing after them: the engraver idles until the next packet arrives, and a trip
    // through the owner's event loop first would add to every packet's round trip. Only an idle
    // link writes them; in any doubt (another answer, a write queued) the worker leaves them. done
    // is called on the owner's thread, after the chunk that set the write off, once every byte went
    // out, and never for a write that stayed armed. A later arm replaces an earlier one.
    void armWrite(const QByteArray& bytes, int okLines, WriteDone done);
    // Takes the armed write back; answers whether the reader worker had already sent it.
    bool withdrawArmedWrite();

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
    enum class Armed { none, armed, sent };
    void pump();
    void schedulePump(int delayMs);
    // On the reader worker, for each chunk read: writes the armed bytes when the chunk completes
    // their "ok" lines. Answers the write's callback when it went out whole, and whether the rest
    // was queued for the owner to write.
    WriteDone sendArmedAfter(const char* chunk, qint64 size, bool* queued);

    bool open_ = true;
    std::atomic<bool> stopReader_{false};
    std::thread reader_;
    // The queue, the armed write and the port's writing are shared with the reader worker.
    std::mutex writeMutex_;
    std::deque<PendingWrite> pending_;
    Armed armed_ = Armed::none;
    PendingWrite armedWrite_;
    int armedOkLines_ = 0;
    int okLinesSinceArmed_ = 0;
    bool pumpScheduled_ = false;
    qint64 stalledSinceMs_ = -1;
    // The reader worker's view of the line being read: its first bytes, and whether it is longer.
    char lineStart_[3] = {};
    int lineLength_ = 0;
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
