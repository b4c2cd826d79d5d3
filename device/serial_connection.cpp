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
                bool queued = false;
                WriteDone sent = sendArmedAfter(buffer, n, &queued);
                QByteArray chunk(buffer, n);
                // The chunk first: its owner learns of the answers before of the write they set off.
                QMetaObject::invokeMethod(
                    this, [this, chunk] { emit dataReceived(chunk); }, Qt::QueuedConnection);
                if (sent) QMetaObject::invokeMethod(this, [sent] { sent({}); }, Qt::QueuedConnection);
                if (queued) QMetaObject::invokeMethod(this, [this] { schedulePump(0); }, Qt::QueuedConnection);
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

SerialConnection::WriteDone SerialConnection::sendArmedAfter(const char* chunk, qint64 size, bool* queued) {
    // Lines that are exactly "ok" (a carriage return allowed): every line holding an "ok" counts as
    // one for the stream, so this count never runs ahead of it.
    int oks = 0;
    bool other = false;
    for (qint64 k = 0; k < size; ++k) {
        const char c = chunk[k];
        if (c != '\n') {
            if (lineLength_ < int(sizeof lineStart_)) lineStart_[lineLength_] = c;
            ++lineLength_;
            continue;
        }
        const bool ok = (lineLength_ == 2 || (lineLength_ == 3 && lineStart_[2] == '\r')) &&
                        lineStart_[0] == 'o' && lineStart_[1] == 'k';
        if (ok) {
            ++oks;
        } else {
            other = true;
        }
        lineLength_ = 0;
    }
    std::lock_guard lock(writeMutex_);
    if (armed_ != Armed::armed) return {};
    okLinesSinceArmed_ += oks;
    // Anything but the awaited answers, ending just after the last of them, leaves the write to the
    // owner, which knows what they meant.
    if (other || okLinesSinceArmed_ > armedOkLines_) {
        armed_ = Armed::none;
        return {};
    }
    if (okLinesSinceArmed_ < armedOkLines_) return {};
    if (lineLength_ != 0 || !pending_.empty()) {
        armed_ = Armed::none;
        return {};
    }
    PendingWrite w = std::move(armedWrite_);
    QString error;
    const qint64 n = writeSome(w.bytes.constData(), w.bytes.size(), &error);
    if (n < 0) {
        armed_ = Armed::none;
        return {};
    }
    armed_ = Armed::sent;
    if (n == w.bytes.size()) return std::move(w.done);
    w.offset = n;
    pending_.push_back(std::move(w));
    *queued = true;
    return {};
}

void SerialConnection::armWrite(const QByteArray& bytes, int okLines, WriteDone done) {
    std::lock_guard lock(writeMutex_);
    armed_ = open_ && okLines > 0 ? Armed::armed : Armed::none;
    armedWrite_ = PendingWrite{bytes, 0, std::move(done)};
    armedOkLines_ = okLines;
    okLinesSinceArmed_ = 0;
}

bool SerialConnection::withdrawArmedWrite() {
    std::lock_guard lock(writeMutex_);
    const bool sent = armed_ == Armed::sent;
    armed_ = Armed::none;
    armedWrite_ = {};
    return sent;
}

void SerialConnection::shutdown() {
    stopReader_ = true;
    if (reader_.joinable()) reader_.join();
    std::deque<PendingWrite> pending;
    {
        std::lock_guard lock(writeMutex_);
        armed_ = Armed::none;
        armedWrite_ = {};
        pending.swap(pending_);
    }
    if (open_) {
        open_ = false;
        closeHandle();
    }
    // Writers hear of the closed port later, never from inside the close (often a destructor).
    for (PendingWrite& w : pending) {
        if (WriteDone done = std::move(w.done)) {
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
    {
        std::lock_guard lock(writeMutex_);
        if (armed_ == Armed::armed) armed_ = Armed::none;
        pending_.push_back(PendingWrite{bytes, 0, std::move(done)});
        // An idle link sends at once: the engraver waits for these bytes, and a trip through the
        // event loop first would add to every packet's round trip. The writer still hears of the
        // write later, never from inside this call; an error shows when the pump tries again.
        if (pending_.size() == 1 && open_ && !pumpScheduled_) {
            PendingWrite& w = pending_.front();
            QString error;
            const qint64 n = writeSome(w.bytes.constData(), w.bytes.size(), &error);
            if (n > 0) w.offset = n;
        }
    }
    schedulePump(0);
}

void SerialConnection::schedulePump(int delayMs) {
    if (pumpScheduled_) return;
    pumpScheduled_ = true;
    QTimer::singleShot(delayMs, this, [this] {
        pumpScheduled_ = false;
        pump();
    });
}

void SerialConnection::pump() {
    QPointer<SerialConnection> self(this);
    while (self) {
        WriteDone done;
        QString error;
        {
            std::lock_guard lock(writeMutex_);
            if (pending_.empty()) return;
            PendingWrite& w = pending_.front();
            bool finished = true;
            if (!open_) {
                error = QStringLiteral("port closed");
            } else {
                const qint64 left = w.bytes.size() - w.offset;
                const qint64 n = left > 0 ? writeSome(w.bytes.constData() + w.offset, left, &error) : 0;
                if (n < 0) {
                    if (error.isEmpty()) error = QStringLiteral("write failed");
                } else if ((w.offset += n) < w.bytes.size()) {
                    // The system's buffer is full: try again shortly, and give up when it never drains.
                    const qint64 now = QDateTime::currentMSecsSinceEpoch();
                    if (n > 0 || stalledSinceMs_ < 0) stalledSinceMs_ = now;
                    finished = now - stalledSinceMs_ > kWriteStallLimitMs;
                    if (finished) {
                        error = QStringLiteral("write timed out after %1 of %2 bytes")
                                    .arg(w.offset)
                                    .arg(w.bytes.size());
                    }
                }
            }
            if (!finished) {
                schedulePump(1);
                return;
            }
            done = std::move(w.done);
            pending_.pop_front();
            stalledSinceMs_ = -1;
        }
        // Outside the lock: the writer may write again from its callback.
        if (done) done(error);
    }
}

}  // namespace kx
