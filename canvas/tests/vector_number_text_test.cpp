/*
 * Pins the text form of numbers in vector output. Tables of inputs cover toDigits and
 * doubleToString. A sweep then holds toDigits to the result of NumEx::toDigits, so the two must
 * change together.
 */
#include "canvas/vector/vector_number_text.h"

#include <gtest/gtest.h>

#include <cmath>

#include "foundation/util/num_ex.h"

using namespace kx;

TEST(VectorNumberText, TwoDigitsRoundTiesAwayFromZeroAndDropZeros) {
    struct Case {
        double input;
        const char* expected;
    };
    // Ties are judged on the stored double: 0.125 is exact and becomes 0.13, while 2.675 is held
    // slightly below its decimal form and becomes 2.67.
    const Case cases[] = {
        {12.5, "12.5"},    {3.0, "3"},      {99.999, "100"},  {-1.254, "-1.25"}, {0.004, "0"},
        {-0.004, "0"},     {-0.0, "0"},     {1.50, "1.5"},    {3.14159, "3.14"}, {0.125, "0.13"},
        {-0.125, "-0.13"}, {2.675, "2.67"}, {0.375, "0.38"},  {1.005, "1"},      {-0.005, "-0.01"},
        {100.0, "100"},    {-20.0, "-20"},  {1e6, "1000000"},
    };
    for (const Case& c : cases) EXPECT_EQ(VectorNumberText::toDigits(c.input), c.expected) << c.input;
}

TEST(VectorNumberText, DoublesReadBackExactlyWithWholeNumbersMarked) {
    struct Case {
        double input;
        const char* expected;
    };
    const Case cases[] = {
        {10.0, "10.0"},         {double(0.1f), "0.10000000149011612"},
        {-2.5, "-2.5"},         {0.0, "0.0"},
        {1e21, "1e+21"},        {1e-7, "1e-7"},
        {0.000001, "0.000001"}, {123456.75, "123456.75"},
    };
    for (const Case& c : cases) EXPECT_EQ(VectorNumberText::doubleToString(c.input), c.expected);
}

TEST(VectorNumberText, AgreesWithTheSharedNumberFormatting) {
    // The writers append bytes for speed; the text must read exactly like NumEx::toDigits.
    for (int k = -20000; k <= 20000; ++k) {
        // Covers about -25 to 25. Some steps land on third-decimal ties, such as k = 28 at 0.035;
        // elsewhere the k % 7 term nudges the value away from zero.
        const double value = k * 0.00125 + (k % 7) * 1e-9;
        EXPECT_EQ(VectorNumberText::toDigits(value), NumEx::toDigits(value).toStdString()) << value;
    }
}
