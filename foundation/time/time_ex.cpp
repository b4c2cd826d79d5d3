/*
 * Formats points in time and splits millisecond spans into units. The current time first goes
 * through a hand-written formatter; if that meets a field it does not handle, its partial text is
 * dropped and Qt formats the time instead. Patterns bound for Qt are translated first, because
 * they spell milliseconds with S. Spans are split into a five-part array, smallest unit first,
 * from which the readable text is built.
 */
#include "foundation/time/time_ex.h"

#include <ctime>

namespace kx {

namespace {

// Non-negative remainder, so negative spans still give parts within their unit.
qint64 floorMod(qint64 a, qint64 b) {
    const qint64 r = a % b;
    // The % operator keeps the sign of the dividend: -1 % 1000 is -1, which becomes 999 here. This
    // relies on b being positive.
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
            // The inner loop stops one past the run and the for loop advances again, so without
            // this step the character after the run would be lost.
            --i;
            // Qt only knows one- and three-digit milliseconds.
            out += n >= 3 ? QStringLiteral("zzz") : QStringLiteral("z");
        } else {
            out += pattern[i];
        }
    }
    return out;
}

namespace {

// Local time of now without Qt's per-call time-zone reload, which stats the zone file on every
// call; every log line asks for the time.
bool formatLocalNow(const QString& pattern, QString& out) {
    using namespace std::chrono;
    const qint64 millis = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    // Rounds down for times before 1970 as well. For -1 ms this gives second -1 and leaves 999 ms;
    // plain division would give second 0 and a negative remainder that pad cannot print.
    const std::time_t seconds = std::time_t(millis >= 0 ? millis / 1000 : (millis - 999) / 1000);
    std::tm local{};
    // Fills the caller's own struct, so threads formatting at the same time do not share a buffer
    // as they would with localtime.
    if (!localtime_r(&seconds, &local)) return false;
    const int ms = int(millis - qint64(seconds) * 1000);

    out.clear();
    out.reserve(pattern.size() + 4);
    auto pad = [&out](int value, int width) {
        char digits[12];
        int n = 0;
        // Collects digits from the lowest up, and the next loop emits them reversed: 7 at width 3
        // is stored as 7, 0, 0 and comes out as "007". Higher digits beyond the width are dropped.
        for (int i = 0; i < width; ++i, value /= 10) digits[n++] = char('0' + value % 10);
        while (n > 0) out += QLatin1Char(digits[--n]);
    };
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern[i];
        qsizetype run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c) ++run;
        // Gives 0 for characters outside Latin-1, which then match no field and fall through to
        // the letter check.
        const char letter = c.toLatin1();
        if (letter == 'y' && run == 4) {
            // tm_year counts from 1900 and tm_mon from 0, hence the offsets here and in the month.
            pad(local.tm_year + 1900, 4);
        } else if (letter == 'M' && run == 2) {
            pad(local.tm_mon + 1, 2);
        } else if (letter == 'd' && run == 2) {
            pad(local.tm_mday, 2);
        } else if (letter == 'H' && run == 2) {
            pad(local.tm_hour, 2);
        } else if (letter == 'm' && run == 2) {
            pad(local.tm_min, 2);
        } else if (letter == 's' && run == 2) {
            pad(local.tm_sec, 2);
        } else if (letter == 'S' && run == 3) {
            pad(ms, 3);
        } else if (c.isLetter() || c == QLatin1Char('\'')) {
            return false;  // a field this fast path does not know: let Qt format it
        } else {
            out += QString(run, c);
        }
        i += run;
    }
    return true;
}

}  // namespace

QString nowTimeString(const QString& pattern) {
    QString text;
    if (formatLocalNow(pattern, text)) return text;
    // Reads the clock afresh, so nothing from the failed attempt is reused.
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
    // This is a clock reading, not a duration: hours are dropped, and a zone half an hour off UTC
    // shifts the minutes.
    return toDateTime(millisSinceEpoch).toString(QStringLiteral("mm:ss"));
}

std::array<qint64, 5> IntEx::toPartTimes(qint64 millis) {
    const qint64 days = millis / 86'400'000;
    // For 3723004 the remainders are 4, 3004, 123004 and 3723004, which divide down to 4 ms, 3 s,
    // 2 min and 1 h, with 0 days.
    return {floorMod(millis, 1'000), floorMod(millis, 60'000) / 1'000, floorMod(millis, 3'600'000) / 60'000,
            floorMod(millis, 86'400'000) / 3'600'000, days};
}

QString TimeEx::toPatternTime(qint64 millis) {
    const auto parts = IntEx::toPartTimes(millis);
    static const char* const units[] = {"ms", "s", "m", "h", "d"};
    QString out;
    // Runs from days down to milliseconds. The units table must keep the index order of
    // toPartTimes.
    for (int i = 4; i >= 0; --i) {
        if (parts[i] > 0) out += QString::number(parts[i]) + QLatin1String(units[i]);
    }
    return out;
}

}  // namespace kx
