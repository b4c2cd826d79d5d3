/*
 * Formats points in time and splits spans into units. Patterns given to nowTimeString and
 * DateTimeEx::format go through toQtDatePattern first, because Qt does not read S as fractions of
 * a second. toPatternTime relies on the order of toPartTimes, from milliseconds up to days.
 */
#include "foundation/util/time_ex.h"

namespace kx {

namespace {

// Non-negative remainder, so negative spans still give parts within their unit.
qint64 floorMod(qint64 a, qint64 b) {
    // The remainder in C++ takes the sign of a: -1 % 1000 is -1, which becomes 999. b must be
    // positive.
    const qint64 r = a % b;
    return r < 0 ? r + b : r;
}

}  // namespace

QString toQtDatePattern(const QString& pattern) {
    QString out;
    out.reserve(pattern.size());
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == QLatin1Char('S')) {
            qsizetype n = 0;
            while (i < pattern.size() && pattern[i] == QLatin1Char('S')) {
                ++n;
                ++i;
            }
            // The inner loop ends one past the run; stepping back lets the outer ++i land on the
            // character after it, so "SSS-" keeps its dash.
            --i;
            // Qt only knows one- and three-digit milliseconds.
            out += n >= 3 ? QStringLiteral("zzz") : QStringLiteral("z");
        } else {
            out += pattern[i];
        }
    }
    return out;
}

QString nowTimeString(const QString& pattern) {
    return QDateTime::currentDateTime().toString(toQtDatePattern(pattern));
}

QString nowTimeFileName(const QString& suffix) {
    return nowTimeString(QString::fromLatin1(kFileNameTimePattern)) + suffix;
}

qint64 nowTimestamp() {
    return QDateTime::currentMSecsSinceEpoch();
}

std::chrono::milliseconds nowDuration() {
    return std::chrono::milliseconds(nowTimestamp());
}

QString DateTimeEx::format(const QDateTime& dateTime, const QString& pattern) {
    return dateTime.toString(toQtDatePattern(pattern));
}

QDateTime TimeEx::toDateTime(qint64 millisSinceEpoch) {
    return QDateTime::fromMSecsSinceEpoch(millisSinceEpoch);
}

QString TimeEx::format(qint64 millisSinceEpoch) {
    return toDateTime(millisSinceEpoch).toString(QStringLiteral("mm:ss"));
}

std::array<qint64, 5> IntEx::toPartTimes(qint64 millis) {
    const qint64 days = millis / 86'400'000;
    // Each remainder drops the larger units and the division drops the smaller ones: 3'723'004
    // gives {4, 3, 2, 1, 0}.
    return {floorMod(millis, 1'000), floorMod(millis, 60'000) / 1'000, floorMod(millis, 3'600'000) / 60'000,
            floorMod(millis, 86'400'000) / 3'600'000, days};
}

QString TimeEx::toPatternTime(qint64 millis) {
    const auto parts = IntEx::toPartTimes(millis);
    static const char* const units[] = {"ms", "s", "m", "h", "d"};
    QString out;
    // Runs from days down and leaves out zero parts: 3'600'005 gives "1h5ms", and 0 gives an empty
    // text.
    for (int i = 4; i >= 0; --i) {
        if (parts[i] > 0) out += QString::number(parts[i]) + QLatin1String(units[i]);
    }
    return out;
}

}  // namespace kx
