/*
 * Checks conversions between millimetres, inches, points, logical and physical pixels, and how
 * units print numbers and space their axis marks. The parameterized tests replace the display with
 * a source that returns a fixed ratio and counts its reads, so they can prove both the values and
 * how often the display is asked. A pinned ratio holds for one thread and one scope, which is why
 * the pin test checks the count after each nested step.
 */
#include <gtest/gtest.h>

#include <bit>
#include <thread>

#include "foundation/units/display_metrics.h"
#include "foundation/units/i_unit.h"
#include "foundation/units/unit_num_ex.h"

using namespace kx;

namespace {

// Runs each test at a fixed device pixel ratio and counts how often it is read.
class Units : public ::testing::TestWithParam<double> {
protected:
    int reads = 0;
    void SetUp() override {
        DisplayMetrics::setDevicePixelRatioSource([this] {
            ++reads;
            return GetParam();
        });
    }
    // An empty source replaces the lambda, which captures this fixture and would otherwise be left
    // pointing at a destroyed object.
    void TearDown() override { DisplayMetrics::setDevicePixelRatioSource({}); }
};

}  // namespace

TEST_P(Units, ConversionsDoNotDependOnThePixelRatio) {
    const double dpr = GetParam();
    struct Case {
        const char* name;
        double actual;
        double expected;
    };
    // An inch is 160 logical pixels, 72 points or 25.4 mm, so 1/8 inch is 20 logical pixels at any
    // ratio. The ratio enters just where physical pixels or the dpi do: at 1.25, 10 logical pixels
    // are 12.5 physical ones and the dpi is 200.
    const Case cases[] = {
        {"25.4 mm in inches", inchUnit.toUnitFromUnit(mmUnit, 25.4), 1},
        {"1 inch in points", ptUnit.toUnitFromUnit(inchUnit, 1), 72},
        {"1 mm in logical pixels", UnitNumEx::toDpFromMm(1), 160 / 25.4},
        {"1 inch in logical pixels", UnitNumEx::toDpFrom(1, inchUnit), 160},
        {"1/8 inch through toDpFromMm", UnitNumEx::toDpFromMm(0.125, inchUnit), 20},
        {"1 pt in logical pixels", UnitNumEx::toDpFrom(1, ptUnit), 160.0 / 72},
        {"160 logical pixels in mm", UnitNumEx::toMmFromDp(160), 25.4},
        {"logical to physical", UnitNumEx::toPixelFromDp(10), 10 * dpr},
        {"physical to logical", UnitNumEx::toDpFromPx(10 * dpr), 10},
        {"mm to inches", UnitNumEx::toUnitFromMm(50.8, inchUnit), 2},
        {"points to mm", UnitNumEx::toMmFromUnit(72, ptUnit), 25.4},
        {"dp to inch", inchUnit.toUnitFromDp(80), 0.5},
        {"dpi", UnitNumEx::dpi(), 160 * dpr},
    };
    for (const auto& c : cases) EXPECT_NEAR(c.actual, c.expected, 1e-9) << c.name << " at " << dpr;
}

// The ratio read once gives every number the very bits of the functions, which read it each time:
// a record written on a move must compare equal to one written number by number.
TEST_P(Units, AScaleReadOnceGivesTheFunctionsBits) {
    const UnitNumEx::MmDp units;
    const double values[] = {
        0, -0, 1, -1, 0.1, 25.4, 1e-9, 123456.789, -3.3333333333333335, 57.999999999999844, 6.02e23, 1e-300};
    for (const double value : values) {
        // Comparing bit patterns leaves no tolerance: doing the same multiplications and divisions
        // in another order can already change the last bit.
        EXPECT_EQ(std::bit_cast<quint64>(units.toDp(value)),
                  std::bit_cast<quint64>(UnitNumEx::toDpFromMm(value)))
            << value << " mm at " << GetParam();
        EXPECT_EQ(std::bit_cast<quint64>(units.toMm(value)),
                  std::bit_cast<quint64>(UnitNumEx::toMmFromDp(value)))
            << value << " dp at " << GetParam();
    }
}

TEST_P(Units, MillimetresPassThroughWithoutReadingTheDisplay) {
    reads = 0;
    EXPECT_EQ(UnitNumEx::toUnitFromMm(12.34, mmUnit), 12.34);
    EXPECT_EQ(UnitNumEx::toMmFromUnit(7, mmUnit), 7.0);
    EXPECT_EQ(reads, 0);
}

TEST_P(Units, FormatFromDpPrintsBareWholeNumbers) {
    EXPECT_EQ(mmUnit.formatFromDp(0, true), "0 mm");
    EXPECT_EQ(inchUnit.formatFromDp(0, true), "0 in");
    EXPECT_EQ(inchUnit.formatFromDp(160, false), "1");
    EXPECT_EQ(inchUnit.formatFromDp(20, true), "0.125 in");
    // 2.5 mm goes to logical pixels and back, so any rounding error picked up on the way must
    // vanish in the printed digits.
    EXPECT_EQ(mmUnit.formatFromDp(UnitNumEx::toDpFromMm(2.5), false), "2.5");
}

TEST_P(Units, APinReadsTheDisplayOnceAndNestedPinsKeepItsRatio) {
    reads = 0;
    const int unpinnedBefore = DisplayMetrics::unpinnedRatioReads();
    {
        DisplayMetrics::PinnedRatio action;
        EXPECT_EQ(reads, 1);
        {
            // An inner step of the same action must neither read again nor see another ratio.
            DisplayMetrics::PinnedRatio step;
            EXPECT_EQ(DisplayMetrics::devicePixelRatio(), GetParam());
        }
        {
            DisplayMetrics::PinnedRatio worker(3.0);
            EXPECT_EQ(DisplayMetrics::devicePixelRatio(), 3.0);
        }
        // Leaving the inner pins gives the action's ratio back, not the display's.
        EXPECT_EQ(UnitNumEx::toPixelFromDp(10), 10 * GetParam());
        EXPECT_EQ(reads, 1);
        // The one counted read is the outer pin's own, made before it took effect. The inner pins
        // add none: one takes over the ratio in force, the other is given 3.0.
        EXPECT_EQ(DisplayMetrics::unpinnedRatioReads(), unpinnedBefore + 1);
        // The pin belongs to this thread: another one still asks the display.
        std::thread([] { DisplayMetrics::devicePixelRatio(); }).join();
        EXPECT_EQ(reads, 2);
    }
    EXPECT_EQ(DisplayMetrics::devicePixelRatio(), GetParam());
    EXPECT_EQ(reads, 3);
}

INSTANTIATE_TEST_SUITE_P(PixelRatios, Units, ::testing::Values(1.0, 1.25, 2.0));

TEST(UnitFormat, DigitsAndSuffixes) {
    struct Case {
        const char* name;
        QString actual;
        const char* expected;
    };
    // Millimetres and points print up to two digits, inches up to three. A false fourth argument
    // keeps trailing zeros, giving 12.50 instead of 12.5. A value that rounds to zero loses its
    // minus sign, and points print their suffix even when the flag says no.
    const Case cases[] = {
        {"mm fixed digits", mmUnit.format(12.5, false, std::nullopt, false), "12.50"},
        {"mm defaults", mmUnit.format(12.5, false), "12.5"},
        {"mm with suffix", mmUnit.format(3, true), "3 mm"},
        {"mm ignores fractionDigits", mmUnit.format(1.23456, false, 4), "1.23"},
        {"mm negative zero", mmUnit.format(-0.001, false), "0"},
        {"inch three digits", inchUnit.format(0.5, false, std::nullopt, false), "0.500"},
        {"inch ensureInt", inchUnit.format(2, true, std::nullopt, true, true), "2 in"},
        {"pt always has its suffix", ptUnit.format(12, false), "12 pt"},
        {"pt keeps two digits", ptUnit.format(10.456, false), "10.46 pt"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.actual, QString::fromUtf8(c.expected)) << c.name;
}

TEST(UnitAxisGap, Thresholds) {
    const double mm = UnitNumEx::toDpFromMm(1);
    struct Case {
        const char* name;
        const IUnit& unit;
        double scale;
        double expected;
    };
    // Gaps are in logical pixels and widen as the scale shrinks. The rows sit on both sides of a
    // limit: 0.75 still gives 5 mm while 0.76 gives 1 mm, and 4 gives half a millimetre while 3.99
    // does not. For inches, 20 is 1/8 inch and 80 is half an inch. NaN compares false with any
    // limit and must still end in a usable gap.
    const Case cases[] = {
        {"mm at 4", mmUnit, 4, mm / 2},        {"mm at 3.99", mmUnit, 3.99, mm},
        {"mm at 0.1", mmUnit, 0.1, mm * 50},   {"mm at 0.2", mmUnit, 0.2, mm * 10},
        {"mm at 0.25", mmUnit, 0.25, mm * 10}, {"mm at 0.75", mmUnit, 0.75, mm * 5},
        {"mm at 0.76", mmUnit, 0.76, mm},      {"mm at NaN", mmUnit, NAN, mm},
        {"inch at 4", inchUnit, 4, 20.0 / 8},  {"inch at 3", inchUnit, 3, 5},
        {"inch at 2", inchUnit, 2, 5},         {"inch at 1", inchUnit, 1, 20},
        {"inch at 0.2", inchUnit, 0.2, 40},    {"inch at 0.1", inchUnit, 0.1, 80},
        {"inch at NaN", inchUnit, NAN, 20},
    };
    for (const auto& c : cases) EXPECT_NEAR(c.unit.getAxisGap(c.scale), c.expected, 1e-9) << c.name;
}

TEST(UnitIdentity, UnitsCompareByKind) {
    EXPECT_TRUE(mmUnit == MmUnit());
    // The cast makes both sides plain IUnit references, so the comparison has to find out the kind
    // itself.
    EXPECT_FALSE(static_cast<const IUnit&>(mmUnit) == inchUnit);
}
