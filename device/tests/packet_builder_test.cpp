#include "device/packet_builder.h"

#include <gtest/gtest.h>

#include "device/device_errors.h"

namespace kx {
namespace {

QList<int> lineCounts(const JobPlan& plan) {
    QList<int> counts;
    for (const auto& p : plan.packets) counts << p.lineCount;
    return counts;
}

TEST(PacketBuilder, PacksWholeLinesUnderTwoHundredBytes) {
    const JobPlan shortJob = PacketBuilder::planJob("G90\nG21\nM2\n");
    ASSERT_EQ(shortJob.packets.size(), 1);
    // The final line feed leaves an empty last line, which is sent and answered like any other.
    EXPECT_EQ(shortJob.packets[0].bytes, QByteArray("G90\nG21\nM2\n\n"));
    EXPECT_EQ(shortJob.packets[0].lineCount, 4);
    EXPECT_EQ(shortJob.packets[0].endLine, 4);
    EXPECT_EQ(shortJob.lineCount, 4);

    const QByteArray line50(50, 'X');
    QByteArray file;
    for (int i = 0; i < 7; ++i) file += line50 + '\n';
    file.chop(1);
    const JobPlan plan = PacketBuilder::planJob(file);
    EXPECT_EQ(lineCounts(plan), (QList<int>{3, 3, 1}));
    for (const auto& p : plan.packets) EXPECT_LT(p.bytes.size(), PacketBuilder::kJobPacketLimit);
}

TEST(PacketBuilder, SendsCodeBeforeCommentsAndSkipsPureComments) {
    const QByteArray longComment = "; " + QByteArray(400, 'c');
    const JobPlan plan =
        PacketBuilder::planJob("G90 ; absolute\n; header\n" + longComment + "\n   ;indented\nM2");
    ASSERT_EQ(plan.packets.size(), 1);
    EXPECT_EQ(plan.packets[0].bytes, QByteArray("G90\nM2\n"));
    EXPECT_EQ(plan.packets[0].lineCount, 2);
    EXPECT_EQ(plan.packets[0].endLine, 5);
}

TEST(PacketBuilder, RefusesALineThatCanNeverFitAPacket) {
    const QByteArray fits(198, 'G');
    const JobPlan plan = PacketBuilder::planJob("G90\n" + fits + "\nM2");
    EXPECT_EQ(lineCounts(plan), (QList<int>{1, 1, 1}));
    EXPECT_THROW(PacketBuilder::planJob("G90\n" + QByteArray(199, 'G') + "\nM2"), RException);
    // Only the code counts: a long comment after short code is fine.
    EXPECT_NO_THROW(PacketBuilder::planJob("G1 X1 ;" + QByteArray(300, 'c')));
}

TEST(FirmwarePackets, SlicesTheImageWithChecksumAndZeroHeader) {
    QByteArray image(10000, '\0');
    for (int i = 0; i < image.size(); ++i) image[i] = char((i * 7 + 3) & 0xFF);
    const QList<QByteArray> packets = PacketBuilder::firmwarePackets(image);
    ASSERT_EQ(packets.size(), 3);
    const QList<int> sizes = {4094, 4094, 1812};
    QByteArray joined;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(packets[i].size(), sizes[i] + 2);
        EXPECT_EQ(packets[i][1], '\0');
        // The checksum byte makes the exclusive OR over the whole packet zero.
        EXPECT_EQ(PacketBuilder::xorOf(packets[i].constData(), packets[i].size()), 0) << i;
        joined += packets[i].mid(2);
    }
    EXPECT_EQ(joined, image);

    EXPECT_EQ(quint8(PacketBuilder::firmwarePackets(QByteArray("\x12\x12\x34\x34"))[0][0]), 0);
    EXPECT_TRUE(PacketBuilder::firmwarePackets({}).isEmpty());
}

}  // namespace
}  // namespace kx
