/*
 * Tests the logger L together with its helpers for timing, duration texts, stacks and error
 * reports. A log call returns its line, and from level 3 upwards also passes it to one global
 * output hook; LoggerTest swaps that hook to tell built lines from emitted ones. The time tests
 * share one notation, such as 1h2m3s4ms, between LTime and TimeEx. The error tests turn exceptions
 * and stack traces into text and send a report through the global framework handler.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>
#include <exception>
#include <stdexcept>

#include "foundation/log/error_print.h"
#include "foundation/log/l.h"
#include "foundation/log/l_time.h"
#include "foundation/log/stack_list.h"
#include "foundation/time/time_ex.h"

using namespace kx;

namespace {

// Captures what reaches the output hook and restores the previous hook afterwards.
class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = L::instance().outputHook();
        L::instance().setOutputHook([this](const QString& line) { hooked_ << line; });
    }
    // The installed hook captures this fixture, so it must not stay in the global logger after the
    // test.
    void TearDown() override { L::instance().setOutputHook(previous_); }

    QStringList hooked_;
    L::OutputHook previous_;
};

}  // namespace

TEST_F(LoggerTest, LineHoldsTimeCallerTagLevelTypeAndText) {
    const QString line = L::i(QStringLiteral("hello"));
    // The path is relative to the source tree, and the line number is left open so that edits to
    // this file don't break the test.
    const QRegularExpression shape(QStringLiteral(
        R"(^\d\d:\d\d:\d\d\.\d{3} \[foundation/tests/log_test\.cpp:\d+\] \[kx\] I->\[String\]hello$)"));
    EXPECT_TRUE(shape.match(line).hasMatch()) << line.toStdString();
    ASSERT_EQ(hooked_.size(), 1);
    EXPECT_EQ(hooked_.first(), line);
}

TEST_F(LoggerTest, MessageKindsShowTheirTypeName) {
    struct Case {
        const char* name;
        QString line;
        const char* ending;
    };
    // The lines are built as the table is filled, and only their endings are compared because the
    // time and the line number vary. The three string types share the name String, and a whole
    // double keeps its ".0".
    const Case cases[] = {
        {"int", L::i(5), "I->[int]5"},
        {"double", L::i(2.5), "I->[double]2.5"},
        {"whole double", L::i(2.0), "I->[double]2.0"},
        {"bool", L::w(true), "W->[bool]true"},
        {"c string", L::e("boom"), "E->[String]boom"},
        {"std string", L::i(std::string("std")), "I->[String]std"},
        {"exception", L::e(std::runtime_error("bad")), "E->[std::runtime_error]bad"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(c.line.endsWith(QString::fromUtf8(c.ending))) << c.name << ": " << c.line.toStdString();
    }
}

TEST_F(LoggerTest, OnlyLevelsThreeAndAboveReachTheHook) {
    const QString verbose = L::v(QStringLiteral("v"));
    const QString debug = L::d(QStringLiteral("d"));
    // The calls still return their full text; the level only decides whether the hook is called.
    EXPECT_TRUE(verbose.contains(QLatin1String("V->[String]v")));
    EXPECT_TRUE(debug.contains(QLatin1String("D->[String]d")));
    EXPECT_TRUE(hooked_.isEmpty());

    L::i(QStringLiteral("i"));
    L::w(QStringLiteral("w"));
    L::e(QStringLiteral("e"));
    EXPECT_EQ(hooked_.size(), 3);
}

TEST_F(LoggerTest, DroppedLineReadLaterHasTheFullShape) {
    // Kept as a LogLine and turned into a QString only further down: the text must still carry the
    // time, this file, the level letter and the type.
    const LogLine dropped = L::d(7);
    const QRegularExpression shape(QStringLiteral(
        R"(^\d\d:\d\d:\d\d\.\d{3} \[foundation/tests/log_test\.cpp:\d+\] \[kx\] D->\[int\]7$)"));
    const QString line = dropped;
    EXPECT_TRUE(shape.match(line).hasMatch()) << line.toStdString();
    EXPECT_TRUE(hooked_.isEmpty());
}

TEST_F(LoggerTest, LogBelowLevelOneBuildsNothingAndUnknownLevelsAreLetteredD) {
    EXPECT_FALSE(L::log(QStringLiteral("x"), 0).has_value());
    EXPECT_FALSE(L::log(QStringLiteral("x"), -3).has_value());
    EXPECT_TRUE(hooked_.isEmpty());

    // Level 7 has no letter of its own and gets D, but it counts as above 3 and reaches the hook,
    // unlike a real L::d() line.
    const auto line = L::log(QStringLiteral("x"), 7);
    ASSERT_TRUE(line.has_value());
    EXPECT_TRUE(line->endsWith(QLatin1String(" D->[String]x")));
    EXPECT_EQ(hooked_.size(), 1);
}

TEST_F(LoggerTest, LogNamesTheLocationItIsGiven) {
    // Taken one statement before the call, so its line number differs from that of the call, and a
    // match shows that the given location was used.
    const std::source_location where = std::source_location::current();
    const auto line = L::log(QStringLiteral("x"), 3, where);
    ASSERT_TRUE(line.has_value());
    EXPECT_TRUE(line->contains(QStringLiteral("[foundation/tests/log_test.cpp:%1]").arg(where.line())));
}

TEST(StackList, PopsLastInFirstOutAndNullWhenEmpty) {
    StackList<int> stack;
    stack.push(1);
    stack.push(2);
    EXPECT_EQ(stack.popOrNull(), 2);
    EXPECT_EQ(stack.popOrNull(), 1);
    EXPECT_EQ(stack.popOrNull(), std::nullopt);
}

TEST(LTime, TimePopsStartsInReverseOrderThenAnswersZero) {
    LTime stopwatch;
    const qint64 first = stopwatch.tick();
    const qint64 second = stopwatch.tick();
    EXPECT_LE(first, second);
    EXPECT_NE(stopwatch.time(), QStringLiteral("0ms"));
    EXPECT_NE(stopwatch.time(), QStringLiteral("0ms"));
    // Two starts were pushed, and the two calls above took them off again, so the third finds none
    // and answers "0ms".
    EXPECT_EQ(stopwatch.time(), QStringLiteral("0ms"));
}

TEST(LTime, DiffTimeMeasuresFromTheGivenStart) {
    EXPECT_EQ(LTime::diffTime(std::nullopt), QStringLiteral("--"));
    // The start lies 3,600,000 + 120,000 + 3,000 + 4 milliseconds back, which reads 1h2m3s4ms.
    const QString past = LTime::diffTime(LTime::monotonicNow() - 3'723'004);
    // The clock may advance a few milliseconds while the text is made.
    EXPECT_TRUE(past.startsWith(QLatin1String("1h2m3s"))) << past.toStdString();
}

TEST(TimeEx, PatternTimeLeavesOutZeroParts) {
    struct Case {
        qint64 millis;
        const char* expected;
    };
    // Parts that are zero vanish, also in the middle: 86,400,000 is just "1d", and 0 gives an
    // empty text. 90,061,001 is one of each unit: 86,400,000 + 3,600,000 + 60,000 + 1,000 + 1.
    const Case cases[] = {
        {3'723'004, "1h2m3s4ms"}, {1'500, "1s500ms"},          {0, ""}, {86'400'000, "1d"}, {60'000, "1m"},
        {999, "999ms"},           {90'061'001, "1d1h1m1s1ms"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TimeEx::toPatternTime(c.millis), QString::fromUtf8(c.expected)) << c.millis;
    }
}

TEST(TimeEx, PartTimesAreMillisSecondsMinutesHoursDays) {
    const auto parts = IntEx::toPartTimes(90'061'001);
    EXPECT_EQ(parts, (std::array<qint64, 5>{1, 1, 1, 1, 1}));
}

TEST(ErrorPrint, StackIsCutToHundredLinesWithQtFramesFolded) {
    QStringList frames;
    frames << QStringLiteral("#0 ours (kestrix)");
    frames << QStringLiteral("#1 QObject::event (libQt6Core.so.6)");
    frames << QStringLiteral("#2 QWidget::event (libQt6Widgets.so.6)");
    frames << QStringLiteral("#3 more (kestrix)");
    // Together with the four frames above this makes 150 lines, well over the limit of 100.
    for (int i = 4; i < 150; ++i) frames << QStringLiteral("#%1 deep (kestrix)").arg(i);
    // The two trailing line breaks go in on purpose. The message "boom" is not part of the output,
    // which starts with the first frame.
    const QStringList out = stackToString(QStringLiteral("boom"), frames.join('\n') + "\n\n").split('\n');
    EXPECT_EQ(out[0], QStringLiteral("#0 ours (kestrix)"));
    EXPECT_EQ(out[1], QStringLiteral("...     (2 Qt frames)"));
    EXPECT_EQ(out[2], QStringLiteral("#3 more (kestrix)"));
    // The cut comes before the folding: folding first would leave 149 lines, and cutting those
    // would give 100 instead of 99.
    EXPECT_EQ(out.size(), 99);  // 100 lines, two of them folded into one
}

TEST(ErrorPrint, ExceptionTextNamesTheType) {
    const auto error = std::make_exception_ptr(std::invalid_argument("nope"));
    EXPECT_EQ(exceptionText(error), QStringLiteral("std::invalid_argument: nope"));
    // A thrown int has no what() text, so the type name stands alone.
    EXPECT_EQ(exceptionText(std::make_exception_ptr(42)), QStringLiteral("int"));
    EXPECT_FALSE(currentStackTrace().isEmpty());
}

TEST(ErrorPrint, ReportErrorReachesTheFrameworkHandler) {
    const FrameworkErrorHandler previous = frameworkErrorHandler();
    QString seen;
    setFrameworkErrorHandler([&](const ErrorReport& report) { seen = report.exception; });
    reportError(QStringLiteral("layout failed"));
    // The old handler goes back right after the call, so the report must arrive before
    // reportError() returns. It also keeps the lambda from outliving the local string it writes
    // to.
    setFrameworkErrorHandler(previous);
    EXPECT_EQ(seen, QStringLiteral("layout failed"));
}
