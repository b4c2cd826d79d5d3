/*
 * Exercises the two steps that turn the engraver's byte stream into state. ReplyGatherer collects
 * chunks until it can hand over complete lines, and ReplyParser reads those lines into one
 * StatusReport. A field that was absent or unreadable stays unset in the report, so one bad field
 * does not cost the others. The flag given to parse tells it that a job is being sent, which
 * changes how Idle is read and whether ok lines count.
 */
#include "device/reply_parser.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

using S = DeviceState;

TEST(ReplyParser, ReadsAFullStatusReport) {
    const QByteArray report = "<Idle,T:35,Mode:1,Free:0,MAC:A0B1C2D3E4F5,RS485:1>\n";
    const StatusReport r = ReplyParser::parse(report, false);
    EXPECT_EQ(r.state, S::DEVICE_STATE_IDLE);
    EXPECT_EQ(r.temperature, 35);
    EXPECT_EQ(r.mode, DeviceMode::DEVICE_MODE_Y_ROLLER1);
    EXPECT_EQ(r.free, DeviceFree::DEVICE_FREE_LOCK);
    EXPECT_EQ(r.macAddress, QStringLiteral("A0:B1:C2:D3:E4:F5"));
    EXPECT_EQ(r.rs485, true);
    // The same report read while sending: Idle then comes out as engraving.
    EXPECT_EQ(ReplyParser::parse(report, true).state, S::DEVICE_STATE_ENGRAVE);
}

TEST(ReplyParser, MapsEachStateWord) {
    struct Case {
        const char* report;
        std::optional<S> expected;
    };
    // A word the parser does not know, or a line without the opening bracket, leaves the state
    // unset instead of falling back to idle.
    const Case cases[] = {
        {"<Run,T:1>\n", S::DEVICE_STATE_ENGRAVE},
        {"<User hold>\n", S::DEVICE_STATE_HOLD_ENGRAVE},
        {"<Preview hold>\n", S::DEVICE_STATE_HOLD_ENGRAVE_PREVIEW},
        {"<Preview>\n", S::DEVICE_STATE_ENGRAVE_PREVIEW},
        {"<Temperature hold>\n", S::DEVICE_STATE_TEMP_HOLD},
        {"<Vibrate hold>\n", S::DEVICE_STATE_VIBRATE_HOLD},
        {"<Sleeping>\n", std::nullopt},
        {"Idle without bracket\n", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ReplyParser::parse(c.report, false).state, c.expected) << c.report;
    EXPECT_TRUE(ReplyParser::parse("<Vibrate hold>\n", false).vibrateHold);
}

TEST(ReplyParser, ModeNumbersAboveOneAreTheSecondRoller) {
    for (const char* report : {"<Idle,Mode:2>\n", "<Idle,Mode:7>\n"}) {
        EXPECT_EQ(ReplyParser::parse(report, false).mode, DeviceMode::DEVICE_MODE_Y_ROLLER2) << report;
    }
    EXPECT_EQ(ReplyParser::parse("<Idle,Mode:0>\n", false).mode, DeviceMode::DEVICE_MODE_XY);
    // Free:0 was read as locked above; 3 reads as free, so the value is not limited to 0 and 1.
    EXPECT_EQ(ReplyParser::parse("<Idle,Free:3>\n", false).free, DeviceFree::DEVICE_FREE_FREE);
}

TEST(ReplyParser, ReadsFirmwareNameUpgradeEndAndBanners) {
    const StatusReport fw = ReplyParser::parse("[FW:1.2.3,AudioHint:1]\n", false);
    EXPECT_EQ(fw.firmwareVersion, QStringLiteral("1.2.3"));
    EXPECT_EQ(fw.audioHint, true);
    EXPECT_EQ(ReplyParser::parse("[FW:2.0,AudioHint:0]\n", false).audioHint, false);

    EXPECT_EQ(ReplyParser::parse("[LaserM16-KX0001]\n", false).deviceName, QStringLiteral("LaserM16-KX0001"));
    EXPECT_TRUE(ReplyParser::parse("upgrade ready\n", false).upgradeReady);
    EXPECT_TRUE(ReplyParser::parse("end\n", false).end);
    EXPECT_TRUE(ReplyParser::parse("Type C Grbl 0.8c ['$' for help]\n", false).resetBanner);
    EXPECT_TRUE(ReplyParser::parse("Bluetooth Grbl 0.8c\n", false).resetBanner);
    EXPECT_FALSE(ReplyParser::parse("ok\n", false).resetBanner);
}

TEST(ReplyParser, SkipsFieldsTooShortOrWithoutNumbersAndKeepsTheRest) {
    struct Case {
        const char* name;
        QByteArray buffer;
    };
    const Case cases[] = {
        {"short MAC", "<Idle,RS485:,T:x,Mode:,MAC:A0B1\nok\nok\n"},
        {"short name", "[LaserM1]\nok\nok\n"},
        {"audio hint without digit", "[FW:1.0,AudioHint:]\nok\nok\n"},
        {"audio hint not a number", "[FW:1.0,AudioHint:x]\nok\nok\n"},
    };
    for (const Case& c : cases) {
        // The sending flag is on so that the ok lines are counted: finding both shows that reading
        // went on after the broken line.
        const StatusReport r = ReplyParser::parse(c.buffer, true);
        EXPECT_FALSE(r.macAddress) << c.name;
        EXPECT_FALSE(r.temperature) << c.name;
        EXPECT_FALSE(r.mode) << c.name;
        EXPECT_FALSE(r.rs485) << c.name;
        EXPECT_FALSE(r.deviceName) << c.name;
        EXPECT_FALSE(r.audioHint) << c.name;
        EXPECT_EQ(r.okCount, 2) << c.name;
    }
}

TEST(ReplyParser, CountsAcknowledgementsOnlyWhileSending) {
    EXPECT_EQ(ReplyParser::parse("ok\nok\nok\n", true).okCount, 3);
    EXPECT_EQ(ReplyParser::parse("ok\nok\nok\n", false).okCount, 0);
    // A byte that is not UTF-8 must not cost the acknowledgements around it.
    EXPECT_EQ(ReplyParser::parse("\xFFok\nok\xC3\n", true).okCount, 2);
    // A refusal is not an acknowledgement: it is kept word for word in errorLines and leaves
    // okCount at 1.
    const StatusReport refused = ReplyParser::parse("ok\nerror:20\n", true);
    EXPECT_EQ(refused.okCount, 1);
    EXPECT_EQ(refused.errorLines, QStringList{QStringLiteral("error:20")});
}

TEST(ReplyGatherer, HandsOverOnlyWhenAChunkEndsALine) {
    ReplyGatherer g;
    // No feed yet, so nothing is handed over and the bytes wait; an empty chunk changes nothing.
    EXPECT_FALSE(g.add("<Id"));
    EXPECT_FALSE(g.add(""));
    const auto whole = g.add("le,T:35>\n");
    ASSERT_TRUE(whole);
    EXPECT_EQ(*whole, QByteArray("<Idle,T:35>\n"));
    EXPECT_TRUE(g.pending().isEmpty());
    // Several lines may arrive before a chunk ends with a line feed; they are read together.
    EXPECT_FALSE(g.add("ok\nok"));
    EXPECT_EQ(ReplyParser::parse(*g.add("\n"), true).okCount, 2);
}

TEST(ReplyGatherer, KeepsOnlyTheStartOfAnOverlongLineAndEveryCompleteLine) {
    constexpr qsizetype limit = ReplyGatherer::kLineLimit;
    const QByteArray noise(64 * 1024, 'x');
    struct Case {
        const char* name;
        qsizetype chunkSize;
    };
    // The same overlong line, whole and in pieces smaller than the limit.
    for (const Case& c : {Case{"one chunk", noise.size()}, Case{"small chunks", 1000}}) {
        SCOPED_TRACE(c.name);
        int cut = 0;
        // The callback runs once for each line that is cut, however many chunks the excess comes
        // in.
        ReplyGatherer g([&] { ++cut; });
        // An engraver that keeps sending without a line feed.
        for (int round = 0; round < 4; ++round) {
            // 65536 bytes go in either whole or as 65 chunks of 1000 and one of 536; four rounds
            // make a single line of 262144 bytes.
            for (qsizetype at = 0; at < noise.size(); at += c.chunkSize) {
                EXPECT_FALSE(g.add(noise.mid(at, c.chunkSize)));
                ASSERT_LE(g.pending().size(), limit);
            }
        }
        // The line's end, and the acknowledgements after it.
        const auto whole = g.add("xx\nok\nok\n");
        ASSERT_TRUE(whole);
        // The first kLineLimit bytes stay, the rest is dropped up to the feed, and the lines
        // behind it arrive untouched.
        EXPECT_EQ(*whole, QByteArray(limit, 'x') + "\nok\nok\n");
        EXPECT_EQ(ReplyParser::parse(*whole, true).okCount, 2);
        // The next line starts afresh.
        EXPECT_EQ(*g.add("<Idle>\n"), QByteArray("<Idle>\n"));
        EXPECT_EQ(cut, 1);
        // The cut state must have been cleared: a second overlong line, this time complete in one
        // chunk, counts anew.
        EXPECT_TRUE(g.add(noise + "\n"));
        EXPECT_EQ(cut, 2);
    }
}

TEST(ReplyGatherer, HandsOverCompleteLinesThatPileUpWhileNoChunkEndsALine) {
    ReplyGatherer g;
    int oks = 0;
    qsizetype largest = 0;
    // Every chunk ends inside a line: "ok" lines must not pile up without end, nor be lost.
    for (int i = 0; i < 10000; ++i) {
        // One "o" and 9999 times "k\no" make 9999 complete lines and a lone "o" at the end. A
        // handover takes complete lines only, and the started one stays pending.
        if (const auto lines = g.add(i == 0 ? QByteArray("o") : QByteArray("k\no"))) {
            EXPECT_TRUE(lines->endsWith('\n'));
            oks += ReplyParser::parse(*lines, true).okCount;
        }
        largest = std::max(largest, g.pending().size());
    }
    EXPECT_LE(largest, 2 * ReplyGatherer::kLineLimit);
    EXPECT_TRUE(g.pending().endsWith('o'));
    // Lines still waiting at the end belong to the total; the lone "o" adds nothing.
    oks += ReplyParser::parse(g.pending(), true).okCount;
    EXPECT_EQ(oks, 9999);
}

}  // namespace
}  // namespace kx
