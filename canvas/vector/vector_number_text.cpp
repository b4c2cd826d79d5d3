#include "canvas/vector/vector_number_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kx::VectorNumberText {

namespace {

// A binary fraction m / 2^e (m odd) has exactly e decimals, so a value sits exactly on a rounding tie at
// `digits` decimals when it is an odd multiple of 2^-(digits + 1).
bool isExactTie(double value, int digits) {
    const double scaled = std::ldexp(value, digits + 1);
    if (std::fabs(scaled) >= 9007199254740992.0) return false;
    double whole;
    if (std::modf(scaled, &whole) != 0.0) return false;
    return std::fmod(whole, 2.0) != 0.0;
}

}  // namespace

void appendDigits(std::string& out, double value, int digits) {
    if (std::isnan(value)) {
        out += "NaN";
        return;
    }
    if (std::isinf(value)) {
        out += value > 0 ? "Infinity" : "-Infinity";
        return;
    }
    // printf rounds exact ties to even; step one ulp outwards so the exact tie rounds away from zero.
    if (isExactTie(value, digits)) value = std::nextafter(value, value > 0 ? HUGE_VAL : -HUGE_VAL);
    char buffer[400];
    int n = std::snprintf(buffer, sizeof buffer, "%.*f", digits, value);
    if (n <= 0 || n >= int(sizeof buffer)) {
        out += "0";
        return;
    }
    std::string_view text(buffer, n);
    if (text.find('.') != std::string_view::npos) {
        while (text.back() == '0') text.remove_suffix(1);
        if (text.back() == '.') text.remove_suffix(1);
    }
    if (text == "-0" || text.empty()) text = "0";
    out += text;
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
    const int n = exponent + 1;  // position of the decimal point relative to the digits
    if (negative) out += '-';
    if (k <= n && n <= 21) {
        out += digitsText;
        out.append(size_t(n - k), '0');
        out += ".0";
    } else if (0 < n && n <= 21) {
        out += digitsText.substr(0, n);
        out += '.';
        out += digitsText.substr(n);
    } else if (-6 < n && n <= 0) {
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
