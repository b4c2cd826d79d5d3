/*
 * Cuts job text into packets of whole lines, and firmware images into slices with a checksum. A
 * job is walked twice, each time by a fresh JobPacketStream: checkAll refuses a line too long to
 * send, then next packs the lines. Both draw on nextLine, whose view points into the stream's own
 * buffers and holds only until the following call. JobFile does this over a file, planJob over
 * text in memory.
 */
#include "device/packet_builder.h"

#include <algorithm>
#include <cstring>

#include "device/device_errors.h"

namespace kx {

namespace {

constexpr qint64 kReadChunk = 64 * 1024;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The part of a line that is sent; *skip for a line that is only a comment.
QByteArrayView codeOf(QByteArrayView line, bool* skip) {
    const qsizetype semicolon = line.indexOf(';');
    *skip = false;
    // Without a ";" the line goes out untouched, so a blank line is sent and counted too; an empty
    // text gives one packet holding just "\n".
    if (semicolon < 0) return line;
    QByteArrayView code = line.first(semicolon);
    // "G1 X5 ; move" is sent as "G1 X5".
    while (!code.isEmpty() && (code.back() == ' ' || code.back() == '\t' || code.back() == '\r'))
        code.chop(1);
    *skip = std::all_of(code.begin(), code.end(), isBlank);
    return code;
}

void checkLength(QByteArrayView code, int lineIndex) {
    // The line feed counts: 198 characters make 199 bytes and pass, 199 make 200 and are refused.
    if (code.size() + 1 >= PacketBuilder::kJobPacketLimit) {
        throw RException(QStringLiteral("G-code line %1 is %2 characters long; the engraver takes at most %3")
                             .arg(lineIndex + 1)
                             .arg(code.size())
                             .arg(PacketBuilder::kJobPacketLimit - 2));
    }
}

JobPacketStream::Source sourceOf(const QByteArray& text) {
    // The text is held by reference and must outlive the stream. The offset lives in the closure;
    // once it reaches the end n is 0, which tells the stream to stop.
    return [&text, offset = qsizetype(0)](char* buffer, qint64 size) mutable -> qint64 {
        const qint64 n = std::min<qint64>(size, text.size() - offset);
        std::memcpy(buffer, text.constData() + offset, size_t(n));
        offset += n;
        return n;
    };
}

JobPacketStream::Source sourceOf(QFile* file) {
    return [file](char* buffer, qint64 size) { return file->read(buffer, size); };
}

}  // namespace

JobPacketStream::JobPacketStream(Source source) : source_(std::move(source)) {}

bool JobPacketStream::nextLine(QByteArrayView* line) {
    // The last view may have pointed into carry_, so it is emptied only now.
    if (carryGiven_) {
        carry_.clear();
        carryHasComment_ = false;
        carryGiven_ = false;
    }
    while (true) {
        if (position_ < buffer_.size()) {
            const char* begin = buffer_.constData() + position_;
            const qsizetype left = buffer_.size() - position_;
            const char* feed = static_cast<const char*>(std::memchr(begin, '\n', size_t(left)));
            const qsizetype length = feed ? feed - begin : left;
            position_ += length + (feed ? 1 : 0);
            if (feed && carry_.isEmpty()) {
                *line = QByteArrayView(begin, length);
                ++lineIndex_;
                return true;
            }
            if (!carryHasComment_) {
                const char* semicolon = static_cast<const char*>(std::memchr(begin, ';', size_t(length)));
                // Keeps the ";" itself so that codeOf still sees a comment, and drops what follows
                // it, however long.
                carry_.append(begin, semicolon ? semicolon - begin + 1 : length);
                carryHasComment_ = semicolon != nullptr;
            }
            if (!feed) continue;
            *line = carry_;
            carryGiven_ = true;
            ++lineIndex_;
            return true;
        }
        if (sourceDone_) {
            // The text after the last line feed is a line too, empty or not.
            if (lastLineGiven_) return false;
            lastLineGiven_ = true;
            *line = carry_;
            carryGiven_ = true;
            ++lineIndex_;
            return true;
        }
        // Reached only once the whole buffer is used up and its unfinished line copied to carry_,
        // so overwriting it loses nothing.
        buffer_.resize(kReadChunk);
        const qint64 n = source_(buffer_.data(), kReadChunk);
        if (n < 0) throw RException(QStringLiteral("the job file could not be read"));
        buffer_.resize(n);
        position_ = 0;
        sourceDone_ = n == 0;
    }
}

int JobPacketStream::checkAll() {
    QByteArrayView line;
    while (nextLine(&line)) {
        bool skip = false;
        const QByteArrayView code = codeOf(line, &skip);
        if (!skip) checkLength(code, lineIndex_ - 1);
    }
    return lineIndex_;
}

bool JobPacketStream::next(JobPacket* out) {
    if (finished_) return false;
    QByteArrayView line;
    while (nextLine(&line)) {
        const int endLine = lineIndex_;
        bool skip = false;
        const QByteArrayView code = codeOf(line, &skip);
        if (skip) {
            // Skipped lines still count as passed, so the progress moves over them with the packet
            // being filled.
            packet_.endLine = endLine;
            continue;
        }
        checkLength(code, endLine - 1);
        // With 150 bytes held, a line of 48 characters gives 199 and fits; one of 49 gives 200 and
        // opens the next packet. checkLength ran first, so an empty packet is never full.
        const bool full = packet_.bytes.size() + code.size() + 1 >= PacketBuilder::kJobPacketLimit;
        if (full) {
            *out = std::move(packet_);
            packet_ = JobPacket{};
        }
        if (packet_.bytes.isEmpty()) packet_.bytes.reserve(PacketBuilder::kJobPacketLimit);
        packet_.bytes.append(code.data(), code.size());
        packet_.bytes.append('\n');
        packet_.lineCount += 1;
        packet_.endLine = endLine;
        if (full) return true;
    }
    finished_ = true;
    // Only a job made up of comments ends here without a packet.
    if (packet_.lineCount == 0) return false;
    *out = std::move(packet_);
    return true;
}

JobFile::JobFile(const QString& path) : file_(path) {
    if (!file_.open(QIODevice::ReadOnly)) {
        throw RException(QStringLiteral("cannot read the job file %1: %2").arg(path, file_.errorString()));
    }
    size_ = file_.size();
    lineCount_ = JobPacketStream(sourceOf(&file_)).checkAll();
    // The check read to the end, so the second stream needs the file back at its start.
    if (!file_.seek(0)) throw RException(QStringLiteral("the job file %1 could not be read").arg(path));
    packets_ = std::make_unique<JobPacketStream>(sourceOf(&file_));
}

bool JobFile::next(JobPacket* packet) {
    return packets_->next(packet);
}

namespace PacketBuilder {

JobPlan planJob(const QByteArray& fileText) {
    JobPlan plan;
    // Checked whole first: nothing may exist for a job that cannot be sent whole.
    plan.lineCount = JobPacketStream(sourceOf(fileText)).checkAll();
    JobPacketStream stream(sourceOf(fileText));
    JobPacket packet;
    while (stream.next(&packet)) plan.packets.append(std::move(packet));
    return plan;
}

quint8 xorOf(const char* data, qsizetype size) {
    quint8 x = 0;
    for (qsizetype i = 0; i < size; ++i) x ^= quint8(data[i]);
    return x;
}

QList<QByteArray> firmwarePackets(const QByteArray& image) {
    QList<QByteArray> packets;
    // An image of 5000 bytes gives packets of 4096 and 908 bytes; an empty image gives none.
    for (qsizetype offset = 0; offset < image.size(); offset += kFirmwareSliceSize) {
        const qsizetype size = std::min<qsizetype>(kFirmwareSliceSize, image.size() - offset);
        QByteArray packet;
        packet.reserve(size + 2);
        // The checksum covers the slice alone, not the 0x00 that follows.
        packet.append(char(xorOf(image.constData() + offset, size)));
        packet.append('\0');
        packet.append(image.constData() + offset, size);
        packets.append(packet);
    }
    return packets;
}

}  // namespace PacketBuilder

}  // namespace kx
