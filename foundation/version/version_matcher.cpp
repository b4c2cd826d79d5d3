/*
 * Tests a version number against a text of ranges separated by blanks, such as "3 5~8". parseRange
 * turns each token into a VersionRange, with parseInteger reading the bounds, and matchesRange
 * succeeds at the first range that contains the value. A malformed token throws RException, even
 * when an earlier one would have matched.
 */
#include "foundation/version/version_matcher.h"

#include <QStringList>
#include <charconv>
#include <limits>

#include "foundation/error/r_exception.h"

namespace kx {

namespace {

std::int64_t parseInteger(const QString& token) {
    const QByteArray text = token.trimmed().toLatin1();
    const char* begin = text.constData();
    const char* end = begin + text.size();
    // std::from_chars accepts a leading minus but no plus.
    if (begin != end && *begin == '+') ++begin;
    std::int64_t value = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    // Comparing ptr with end refuses trailing characters such as "12a"; ec reports a number too
    // large for 64 bits.
    if (begin == end || ec != std::errc() || ptr != end)
        throw RException(QStringLiteral("Invalid version number: \"%1\"").arg(token));
    return value;
}

}  // namespace

bool VersionMatcher::matches(std::int64_t value, const std::optional<QString>& rangeText) {
    // An absent text matches nothing, whereas an empty one matches every value.
    if (!rangeText) return false;
    if (rangeText->isEmpty()) return true;
    const auto ranges = parseRange(*rangeText);
    return ranges.empty() || matchesRange(value, ranges);
}

std::vector<VersionRange> VersionMatcher::parseRange(const QString& text) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    std::vector<VersionRange> ranges;
    for (const QString& token : text.split(QLatin1Char(' '))) {
        if (token == QLatin1String("*")) {
            ranges.push_back({-kMax, kMax});
            continue;
        }
        const QStringList parts = token.split(QLatin1Char('~'));
        const std::int64_t min = parseInteger(parts.at(0));
        // "5" becomes {5, 5} and "5~8" becomes {5, 8}; "5~" throws because its second part is
        // empty.
        const std::int64_t max = parts.size() == 1 ? min : parseInteger(parts.at(1));
        ranges.push_back({min, max});
    }
    return ranges;
}

bool VersionMatcher::matchesRange(std::int64_t value, const std::vector<VersionRange>& ranges) {
    for (const auto& range : ranges)
        if (range.contains(value)) return true;
    return false;
}

}  // namespace kx
