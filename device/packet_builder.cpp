#include "device/packet_builder.h"

#include "device/device_errors.h"

namespace kx {

namespace PacketBuilder {

namespace {

QByteArray withoutComment(const QByteArray& line, bool* skip) {
    const qsizetype semicolon = line.indexOf(';');
    *skip = false;
    if (semicolon < 0) return line;
    QByteArray code = line.left(semicolon);
    while (!code.isEmpty() && (code.back() == ' ' || code.back() == '\t' || code.back() == '\r'))
        code.chop(1);
    *skip = code.trimmed().isEmpty();
    return code;
}

}  // namespace

JobPlan planJob(const QByteArray& fileText) {
    const QList<QByteArray> lines = fileText.split('\n');
    JobPlan plan;
    plan.lineCount = int(lines.size());

    // Validate first: nothing may go out for a job that cannot be sent whole.
    QList<QByteArray> code(lines.size());
    QList<bool> skipped(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        bool skip = false;
        code[i] = withoutComment(lines[i], &skip);
        skipped[i] = skip;
        if (!skip && code[i].size() + 1 >= kJobPacketLimit) {
            throw RException(
                QStringLiteral("G-code line %1 is %2 characters long; the engraver takes at most %3")
                    .arg(i + 1)
                    .arg(code[i].size())
                    .arg(kJobPacketLimit - 2));
        }
    }

    JobPacket packet;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (skipped[i]) {
            packet.endLine = int(i + 1);
            continue;
        }
        if (packet.bytes.size() + code[i].size() + 1 >= kJobPacketLimit) {
            plan.packets.append(packet);
            packet = JobPacket{};
        }
        packet.bytes += code[i];
        packet.bytes += '\n';
        packet.lineCount += 1;
        packet.endLine = int(i + 1);
    }
    if (packet.lineCount > 0) plan.packets.append(packet);
    return plan;
}

quint8 xorOf(const char* data, qsizetype size) {
    quint8 x = 0;
    for (qsizetype i = 0; i < size; ++i) x ^= quint8(data[i]);
    return x;
}

QList<QByteArray> firmwarePackets(const QByteArray& image) {
    QList<QByteArray> packets;
    for (qsizetype offset = 0; offset < image.size(); offset += kFirmwareSliceSize) {
        const qsizetype size = std::min<qsizetype>(kFirmwareSliceSize, image.size() - offset);
        QByteArray packet;
        packet.reserve(size + 2);
        packet.append(char(xorOf(image.constData() + offset, size)));
        packet.append('\0');
        packet.append(image.constData() + offset, size);
        packets.append(packet);
    }
    return packets;
}

}  // namespace PacketBuilder

}  // namespace kx
