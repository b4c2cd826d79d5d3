#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

namespace kx {

// One write of a job: whole lines, each ended by "\n", answered by one "ok" per line.
struct JobPacket {
    QByteArray bytes;
    int lineCount = 0;
    // Index of the first file line after this packet, for the progress of the job.
    int endLine = 0;
};

struct JobPlan {
    QList<JobPacket> packets;
    // Lines of the file as split at "\n"; a final line feed leaves an empty last line.
    int lineCount = 0;
};

// Cuts job files and firmware images into the engraver's packets.
namespace PacketBuilder {

// A packet with its line feeds stays under this many bytes: the engraver's line buffer.
inline constexpr int kJobPacketLimit = 200;
inline constexpr int kFirmwareSliceSize = 4094;

// Whole lines per packet as long as the packet stays under the limit. A ";" starts a comment: the
// part before it is sent when it is not blank, pure comments are skipped whatever their length.
// A line that could never fit a packet fails with RException before any packet exists, since a
// job sent without one of its lines would engrave something else.
JobPlan planJob(const QByteArray& fileText);

// The exclusive OR of the bytes, the checksum of a firmware packet.
quint8 xorOf(const char* data, qsizetype size);

// Packets of the checksum, 0x00 and up to 4094 bytes of the image.
QList<QByteArray> firmwarePackets(const QByteArray& image);

}  // namespace PacketBuilder

// The packets of planJob, cut from a source read in pieces while the job is sent, so that a job
// of any size takes a few kilobytes.
class JobPacketStream {
public:
    // Fills the buffer with up to `size` bytes; 0 at the end, -1 on a read error.
    using Source = std::function<qint64(char* buffer, qint64 size)>;

    explicit JobPacketStream(Source source);
    JobPacketStream(const JobPacketStream&) = delete;
    JobPacketStream& operator=(const JobPacketStream&) = delete;

    // The next packet; false after the last. Throws RException for a line that can never be sent
    // or a failed read.
    bool next(JobPacket* packet);
    // Reads the rest of the source for its lines alone: throws for a line that can never be sent,
    // answers how many lines there were.
    int checkAll();

private:
    bool nextLine(QByteArrayView* line);

    Source source_;
    QByteArray buffer_;
    qsizetype position_ = 0;
    // A line cut by the end of the buffer; only its code part is kept, the comment is not needed.
    QByteArray carry_;
    bool carryHasComment_ = false;
    bool carryGiven_ = false;
    bool sourceDone_ = false;
    bool lastLineGiven_ = false;
    int lineIndex_ = 0;
    JobPacket packet_;
    bool finished_ = false;
};

// A job file opened for streaming. Opening it reads it once, quickly, to refuse a line that can
// never be sent before anything goes out; the packets are then cut as the job goes.
class JobFile {
public:
    // Throws RException when the file cannot be read or holds a line that can never be sent.
    explicit JobFile(const QString& path);

    qint64 size() const { return size_; }
    // Lines of the file as split at "\n"; a final line feed leaves an empty last line.
    int lineCount() const { return lineCount_; }
    // As JobPacketStream::next; also fails when the file changed under the job.
    bool next(JobPacket* packet);

private:
    QFile file_;
    qint64 size_ = 0;
    int lineCount_ = 0;
    std::unique_ptr<JobPacketStream> packets_;
};

}  // namespace kx
