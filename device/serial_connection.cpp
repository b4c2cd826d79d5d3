#include <QCoreApplication>
#include <QDateTime>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include "device/serial_transport.h"

namespace kx {

namespace {
// A write that makes no headway for this long has lost its port.
constexpr qint64 kWriteStallLimitMs = 2000;
constexpr int kReadWaitMs = 50;
}  // namespace

SerialConnection::~SerialConnection() = default;

void SerialConnection::startReader() {
    reader_ = std::thread([this] {
        char buffer[4096];
        while (!stopReader_) {
            QString error;
            const qint64 n = waitAndRead(buffer, sizeof buffer, kReadWaitMs, &error);
            if (n > 0) {
                QByteArray chunk(buffer, n);
                QMetaObject::invokeMethod(
                    this, [this, chunk] { emit dataReceived(chunk); }, Qt::QueuedConnection);
            } else if (n < 0) {
                if (!stopReader_) {
                    QMetaObject::invokeMethod(
                        this, [this, error] { emit readFailed(error); }, Qt::QueuedConnection);
                }
                return;
            }
        }
    });
}

void SerialConnection::shutdown() {
    stopReader_ = true;
    if (reader_.joinable()) reader_.join();
    if (open_) {
        open_ = false;
        closeHandle();
    }
    // Writers hear of the closed port later, never from inside the close (often a destructor).
    while (!pending_.empty()) {
        WriteDone done = std::move(pending_.front().done);
        pending_.pop_front();
        if (done) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [done] { done(QStringLiteral("port closed")); },
                Qt::QueuedConnection);
        }
    }
}

void SerialConnection::close() {
    shutdown();
}

void SerialConnection::write(const QByteArray& bytes, WriteDone done) {
    pending_.push_back(PendingWrite{bytes, 0, std::move(done)});
    // An idle link sends at once: the engraver waits for these bytes, and a trip through the event
    // loop first would add to every packet's round trip. The writer still hears of the write later,
    // never from inside this call; an error shows when the pump tries again.
    if (pending_.size() == 1 && open_ && !pumpScheduled_) {
        PendingWrite& w = pending_.front();
        QString error;
        const qint64 n = writeSome(w.bytes.constData(), w.bytes.size(), &error);
        if (n > 0) w.offset = n;
    }
    if (!pumpScheduled_) {
        pumpScheduled_ = true;
        QTimer::singleShot(0, this, [this] {
            pumpScheduled_ = false;
            pump();
        });
    }
}

void SerialConnection::finishFront(const QString& error) {
    PendingWrite w = std::move(pending_.front());
    pending_.pop_front();
    stalledSinceMs_ = -1;
    if (w.done) w.done(error);
}

void SerialConnection::pump() {
    QPointer<SerialConnection> self(this);
    while (self && !pending_.empty()) {
        if (!open_) {
            finishFront(QStringLiteral("port closed"));
            continue;
        }
        PendingWrite& w = pending_.front();
        QString error;
        const qint64 left = w.bytes.size() - w.offset;
        const qint64 n = left > 0 ? writeSome(w.bytes.constData() + w.offset, left, &error) : 0;
        if (n < 0) {
            finishFront(error.isEmpty() ? QStringLiteral("write failed") : error);
            continue;
        }
        w.offset += n;
        if (w.offset >= w.bytes.size()) {
            finishFront({});
            continue;
        }
        // The system's buffer is full: try again shortly, and give up when it never drains.
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        if (n > 0 || stalledSinceMs_ < 0) stalledSinceMs_ = now;
        if (now - stalledSinceMs_ > kWriteStallLimitMs) {
            finishFront(
                QStringLiteral("write timed out after %1 of %2 bytes").arg(w.offset).arg(w.bytes.size()));
            continue;
        }
        if (!pumpScheduled_) {
            pumpScheduled_ = true;
            QTimer::singleShot(1, this, [this] {
                pumpScheduled_ = false;
                pump();
            });
        }
        return;
    }
}

}  // namespace kx
