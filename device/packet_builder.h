#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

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

// Cuts job files and firmware images into the engraver's packets; no I/O.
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

}  // namespace kx
