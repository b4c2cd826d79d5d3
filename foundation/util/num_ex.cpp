#include "foundation/util/num_ex.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string_view>

namespace kx {

namespace {

// A binary fraction m / 2^e (m odd) has exactly e decimals, so a value sits exactly on a rounding
// tie at `digits` decimals when it is an odd multiple of 2^-(digits + 1).
bool isExactTie(double value, int digits) {
    const double scaled = std::ldexp(value, digits + 1);
    if (std::fabs(scaled) >= 9007199254740992.0) return false;
    double whole;
    if (std::modf(scaled, &whole) != 0.0) return false;
    return std::fmod(whole, 2.0) != 0.0;
}

// Exactly `digits` decimals. Calls `use` with the text, which lives only during the call.
template <class Use>
void withFixedText(double value, int digits, Use use) {
    if (std::isnan(value)) return use(std::string_view("NaN"));
    if (std::isinf(value)) return use(std::string_view(value > 0 ? "Infinity" : "-Infinity"));
    digits = std::max(0, digits);
    // printf rounds exact ties to even; one ulp outwards makes the exact tie round away from zero.
    if (isExactTie(value, digits)) value = std::nextafter(value, value > 0 ? HUGE_VAL : -HUGE_VAL);
    char buffer[400];
    const int n = std::snprintf(buffer, sizeof buffer, "%.*f", digits, value);
    if (n < 0) return use(std::string_view("0"));
    if (n < int(sizeof buffer)) return use(std::string_view(buffer, size_t(n)));
    // Huge magnitudes or many decimals: every digit is kept rather than cut off.
    std::string big(size_t(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), "%.*f", digits, value);
    big.resize(size_t(n));
    use(std::string_view(big));
}

std::string_view withoutZeros(std::string_view text) {
    if (text.find('.') != std::string_view::npos) {
        while (text.back() == '0') text.remove_suffix(1);
        if (text.back() == '.') text.remove_suffix(1);
    }
    if (text == "-0" || text.empty()) return "0";
    return text;
}

}  // namespace

void NumEx::appendDigits(std::string& out, double value, int digits) {
    withFixedText(value, digits, [&](std::string_view text) { out += withoutZeros(text); });
}

QString NumEx::toDigits(double value, int digits, bool ensureInt, bool removeZero) {
    if (ensureInt && std::isfinite(value) && std::round(value) == value) {
        return QString::number(static_cast<qint64>(value));
    }
    QString result;
    withFixedText(value, digits, [&](std::string_view text) {
        if (removeZero) text = withoutZeros(text);
        result = QString::fromLatin1(text.data(), qsizetype(text.size()));
    });
    return result;
}

QString formatNumber(double value, NumType type, int digits) {
    if (type == NumType::i) return QString::number(static_cast<qint64>(std::llround(value)));
    return NumEx::toDigits(value, digits, true);
}

QString filesize(qint64 bytes) {
    if (bytes < 1024) return QString::number(bytes) + QLatin1Char('B');
    static const char* const units[] = {"KB", "MB", "GB", "TB", "PB"};
    int unit = 0;
    qint64 power = 1024;
    while (unit < 4 && bytes >= power * 1024) {
        power *= 1024;
        ++unit;
    }
    // Past the largest unit the quotient is no longer a whole number of it.
    const bool exact = bytes % power == 0 && bytes < power * 1024;
    const double value = double(bytes) / double(power);
    return QString::number(value, 'f', exact ? 0 : 2) + QLatin1String(units[unit]);
}

QString filesize(const QString& bytes) {
    bool ok = false;
    const qint64 value = bytes.trimmed().toLongLong(&ok);
    if (!ok) {
        throw std::invalid_argument(
            QStringLiteral("Can not parse the size parameter: %1").arg(bytes).toStdString());
    }
    return filesize(value);
}

}  // namespace kx
