/*
 * Pins down how a G-code job and a firmware image are cut into packets. The job rules are first
 * shown on small inputs through planJob, which cuts a whole job in memory. A large mixed job is
 * then cut by planJob, by JobPacketStream from a read callback and by JobFile from disk, and a
 * digest over packet bytes and counts shows that all three agree. JobFile must also refuse a bad
 * line when it is constructed, so no part of such a job is handed out.
 */
#include "device/packet_builder.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <cstring>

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
    // Three line feeds split the text into four lines, the last one empty, and each goes out with
    // a feed of its own.
    EXPECT_EQ(shortJob.packets[0].lineCount, 4);
    EXPECT_EQ(shortJob.packets[0].endLine, 4);
    EXPECT_EQ(shortJob.lineCount, 4);

    // Each line takes 51 bytes with its feed: three make 153, a fourth would make 204, so seven
    // lines split 3, 3, 1.
    const QByteArray line50(50, 'X');
    QByteArray file;
    for (int i = 0; i < 7; ++i) file += line50 + '\n';
    // Without this cut an empty eighth line would follow and the last packet would hold two lines.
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
    // lineCount counts the lines sent, endLine the lines of the file passed so far, skipped
    // comments included: M2 is the second line sent but the fifth in the file.
    EXPECT_EQ(plan.packets[0].lineCount, 2);
    EXPECT_EQ(plan.packets[0].endLine, 5);
}

TEST(PacketBuilder, RefusesALineThatCanNeverFitAPacket) {
    // 198 characters and the feed make 199 bytes, the most a packet takes. G90 with its feed adds
    // 4, which would make 203, so each line travels alone.
    const QByteArray fits(198, 'G');
    const JobPlan plan = PacketBuilder::planJob("G90\n" + fits + "\nM2");
    EXPECT_EQ(lineCounts(plan), (QList<int>{1, 1, 1}));
    // 199 characters and the feed reach 200, and the limit itself is already too much.
    EXPECT_THROW(PacketBuilder::planJob("G90\n" + QByteArray(199, 'G') + "\nM2"), RException);
    // Only the code counts: a long comment after short code is fine.
    EXPECT_NO_THROW(PacketBuilder::planJob("G1 X1 ;" + QByteArray(300, 'c')));
}

// A job mixing everything the planner treats differently (comments, carriage returns, empty
// lines, lines of exactly the longest length), large enough to cross many read chunks.
QByteArray mixedJob() {
    QByteArray job = "G90\nG21\r\n\n; header comment\nM03 S0 ; spindle\n";
    for (int i = 0; i < 60000; ++i) {
        switch (i % 9) {
            case 0:
                job += "G0 X" + QByteArray::number(i % 977) + " Y" + QByteArray::number(i / 40) + "\n";
                break;
            case 1:
                job += "G1 X" + QByteArray::number(i * 0.25, 'f', 2) + " S" + QByteArray::number(i % 1000) +
                       "\n";
                break;
            case 2:
                job += QByteArray(i % 150, 'G') + " ;" + QByteArray(i % 300, 'c') + "\r\n";
                break;
            case 3:
                job += "   ; indented comment " + QByteArray(i % 250, 'c') + "\n";
                break;
            case 4:
                job += "\n";
                break;
            case 5:
                job += QByteArray(198, 'X') + "\n";
                break;
            case 6:
                job += "G1 Y1\t \r;" + QByteArray(5, 'c') + "\n";
                break;
            case 7:
                job += QByteArray(i % 190, 'Z') + "\n";
                break;
            default:
                job += "M5\r\n";
                break;
        }
    }
    // No feed after the last line, so the job ends without an extra empty line.
    job += "M2";
    return job;
}

struct PacketDigest {
    qsizetype packets = 0;
    QByteArray sha256;
};

// Pulls packets until next returns false. The counts go into the hash along with the bytes, so
// moving a line from one packet to its neighbour changes the digest even though the joined bytes
// stay equal.
PacketDigest digestOf(const std::function<bool(JobPacket*)>& next) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    PacketDigest digest;
    JobPacket packet;
    while (next(&packet)) {
        hash.addData(packet.bytes);
        hash.addData(QByteArray::number(packet.lineCount) + "/" + QByteArray::number(packet.endLine) + "|");
        ++digest.packets;
    }
    digest.sha256 = hash.result().toHex();
    return digest;
}

// The packets (bytes, line counts, progress lines) of the mixed job as the engraver has always
// received them; cutting them while reading must not change a byte.
constexpr qsizetype kMixedJobPackets = 17144;
// Five opening lines, 60000 from the loop and the closing M2.
constexpr int kMixedJobLines = 60006;
const QByteArray kMixedJobDigest = "2ea4265f7e0dcd43b5d5c4f988b62b9cca20beb0301b247bc498dcef0d098536";

TEST(JobPacketStream, CutsTheSamePacketsWhateverPiecesTheFileIsReadIn) {
    const QByteArray job = mixedJob();
    const JobPlan plan = PacketBuilder::planJob(job);
    EXPECT_EQ(plan.lineCount, kMixedJobLines);
    qsizetype index = 0;
    const PacketDigest whole = digestOf([&](JobPacket* p) {
        if (index == plan.packets.size()) return false;
        *p = plan.packets[index++];
        return true;
    });
    EXPECT_EQ(whole.packets, kMixedJobPackets);
    EXPECT_EQ(whole.sha256, kMixedJobDigest);

    // Pieces that cut lines, line ends and comments anywhere.
    for (const qint64 piece : {qint64(1), qint64(7), qint64(199), qint64(4096)}) {
        qsizetype offset = 0;
        // Hands out at most one piece per call, and 0 bytes once the job is used up, which the
        // stream has to take as the end.
        JobPacketStream stream([&](char* buffer, qint64 size) {
            const qint64 n = std::min<qint64>({size, piece, job.size() - offset});
            std::memcpy(buffer, job.constData() + offset, size_t(n));
            offset += n;
            return n;
        });
        const PacketDigest digest = digestOf([&](JobPacket* p) { return stream.next(p); });
        EXPECT_EQ(digest.packets, kMixedJobPackets) << piece;
        EXPECT_EQ(digest.sha256, kMixedJobDigest) << piece;
    }

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("job.nc"));
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(job);
    out.close();
    JobFile file(path);
    // Both totals are read before the first packet is taken, and finding them must not move the
    // point where next() starts, or the digest below would differ.
    EXPECT_EQ(file.lineCount(), kMixedJobLines);
    EXPECT_EQ(file.size(), job.size());
    const PacketDigest fromFile = digestOf([&](JobPacket* p) { return file.next(p); });
    EXPECT_EQ(fromFile.sha256, kMixedJobDigest);
}

TEST(JobFile, RefusesAnOverLongLineAtTheEndOfABigFileBeforeAnyPacket) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        QByteArray tail;
        bool refused;
    } cases[] = {
        {QByteArray(198, 'G'), false},       {QByteArray(199, 'G'), true},
        {QByteArray(199, 'G') + "\n", true}, {QByteArray(198, 'G') + "   ;" + QByteArray(100000, 'c'), false},
        {QByteArray(5000, 'G') + ";", true},
    };
    const QByteArray body = mixedJob();
    for (const auto& c : cases) {
        const QString path = dir.filePath(QStringLiteral("job.nc"));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(body + "\n" + c.tail);
        out.close();
        if (!c.refused) {
            JobFile file(path);
            JobPacket last;
            for (JobPacket p; file.next(&p);) last = p;
            EXPECT_TRUE(last.bytes.endsWith(QByteArray(198, 'G') + "\n")) << c.tail.size();
            EXPECT_EQ(last.endLine, kMixedJobLines + 1);
            continue;
        }
        try {
            JobFile file(path);
            ADD_FAILURE() << "accepted a line of " << c.tail.size();
        } catch (const RException& e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("G-code line %1 ").arg(kMixedJobLines + 1)))
                << e.message().toStdString();
        }
    }
    EXPECT_THROW(JobFile(dir.filePath(QStringLiteral("missing.nc"))), RException);
}

TEST(FirmwarePackets, SlicesTheImageWithChecksumAndZeroHeader) {
    QByteArray image(10000, '\0');
    // The pattern repeats every 256 bytes and 4094 is no multiple of that, so the slices begin
    // with different bytes (3, 245, 231) and a swapped or shifted slice would show.
    for (int i = 0; i < image.size(); ++i) image[i] = char((i * 7 + 3) & 0xFF);
    const QList<QByteArray> packets = PacketBuilder::firmwarePackets(image);
    ASSERT_EQ(packets.size(), 3);
    // 4094 image bytes and 2 header bytes make 4096; 10000 - 2 * 4094 leaves 1812.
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
