#include <gtest/gtest.h>

#include <QSemaphore>
#include <algorithm>
#include <atomic>
#include <string>
#include <thread>

#include "canvas/vector/gcode_parser.h"
#include "canvas/vector/svg_decoder.h"
#include "foundation/startup/program_end.h"
#include "test_support/drawings.h"

using namespace kx;

namespace {

// Readers still running when the program ends give up with their own error.
class ProgramEndStop : public ::testing::Test {
protected:
    void TearDown() override { ProgramEnd::lowerForTesting(); }
};

// The walk is held after some elements while the end is raised, as a close during an import raises
// it: let go, it walks no further element.
TEST_F(ProgramEndStop, TheSvgWalkStopsAtTheNextElement) {
    constexpr int kPaths = 2000;
    constexpr int kHeldAt = 100;
    const QString svg = kx::test::svgOfPaths(kPaths);
    QSemaphore arrived;
    QSemaphore open;
    std::atomic<int> walked = 0;
    std::atomic<bool> stopped = false;
    std::atomic<bool> completed = false;
    std::thread reader([&] {
        SvgListener listener;
        listener.onDrawElement = [&](const SvgDrawItem&, const std::optional<QString>&,
                                     const std::optional<SvgPaint>&, const std::optional<QRectF>&) {
            if (++walked == kHeldAt) {
                arrived.release();
                open.acquire();
            }
        };
        try {
            completed = decodeSvgString(svg, listener).complete;
        } catch (const ReadStopped&) {
            stopped = true;
        }
    });
    // A limit for a hang, no measure of speed: the gate is reached at once.
    const bool held = arrived.tryAcquire(1, 60000);
    ProgramEnd::raise();
    open.release();
    reader.join();
    ASSERT_TRUE(held);
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(completed);
    EXPECT_EQ(walked.load(), kHeldAt);
    EXPECT_LT(walked.load(), kPaths);
}

// Whatever the shape of the text: short, long enough to be read in bands on several threads, one
// line of many words, or lines broken by carriage returns alone, which no band can start after.
TEST_F(ProgramEndStop, TheGCodeReaderStops) {
    std::string lines;
    std::string oneLine;
    while (lines.size() < (3u << 20)) {
        const std::string cut = "G1X" + std::to_string(lines.size() % 500) + "Y3S500";
        lines += cut + "\n";
        oneLine += cut + " ";
    }
    std::string returns = lines;
    std::replace(returns.begin(), returns.end(), '\n', '\r');
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"a few lines", "G90\nM4\nG1X5Y5S300\nG1X9Y2\n"},
        {"a long text", lines},
        {"one line", oneLine},
        {"carriage returns", returns},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NO_THROW(GCodeParser().parse(c.text));
        ProgramEnd::raise();
        EXPECT_THROW(GCodeParser().parse(c.text), ReadStopped);
        ProgramEnd::lowerForTesting();
    }
}

}  // namespace
