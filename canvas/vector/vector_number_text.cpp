/*
 * Turns doubles into text in two ways: with a fixed number of decimals, which NumEx does, or as
 * the shortest text that reads back to the same value, laid out here from the digits and exponent
 * of std::to_chars. The functions returning a string wrap the appending ones, which add to what
 * the buffer already holds.
 */
#include "canvas/vector/vector_number_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "foundation/util/num_ex.h"

namespace kx::VectorNumberText {

void appendDigits(std::string& out, double value, int digits) {
    NumEx::appendDigits(out, value, digits);
}

std::string toDigits(double value, int digits) {
    std::string out;
    appendDigits(out, value, digits);
    return out;
}

void appendDouble(std::string& out, double value) {
    if (std::isnan(value)) {
        out += "NaN";
        return;
    }
    if (std::isinf(value)) {
        out += value > 0 ? "Infinity" : "-Infinity";
        return;
    }
    if (value == 0) {
        out += std::signbit(value) ? "-0.0" : "0.0";
        return;
    }
    // Shortest round-trip digits and their decimal exponent, then laid out like a script number.
    char sci[64];
    // Without a precision argument to_chars gives the fewest digits that round-trip, and it
    // ignores the locale.
    auto res = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific);
    std::string_view s(sci, res.ptr - sci);
    bool negative = false;
    if (s.front() == '-') {
        negative = true;
        s.remove_prefix(1);
    }
    const auto ePos = s.find('e');
    std::string digitsText;
    for (char c : s.substr(0, ePos))
        if (c != '.') digitsText += c;
    const int exponent = std::atoi(std::string(s.substr(ePos + 1)).c_str());
    const int k = int(digitsText.size());
    // 1234.5 arrives as "1.2345e+03": digits "12345", k = 5 and n = 4, so the point goes after the
    // fourth digit.
    const int n = exponent + 1;  // position of the decimal point relative to the digits
    if (negative) out += '-';
    // 1500 has digits "15" and n = 4, so two zeros are added to give "1500.0".
    if (k <= n && n <= 21) {
        out += digitsText;
        out.append(size_t(n - k), '0');
        out += ".0";
    } else if (0 < n && n <= 21) {
        out += digitsText.substr(0, n);
        out += '.';
        out += digitsText.substr(n);
    } else if (-6 < n && n <= 0) {
        // 0.00025 has digits "25" and n = -3, so three zeros follow the point.
        out += "0.";
        out.append(size_t(-n), '0');
        out += digitsText;
    } else {
        out += digitsText[0];
        if (k > 1) {
            out += '.';
            out += digitsText.substr(1);
        }
        out += 'e';
        out += n - 1 >= 0 ? '+' : '-';
        out += std::to_string(std::abs(n - 1));
    }
}

double toSinglePrecision(double value) {
    // Kept out of line: GCC 12 at -O2 drops a float round trip on a value just returned by
    // QTransform::map.
    volatile float single = static_cast<float>(value);
    return single;
}

std::string doubleToString(double value) {
    std::string out;
    appendDouble(out, value);
    return out;
}

}  // namespace kx::VectorNumberText
