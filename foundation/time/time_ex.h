#pragma once

#include <QDateTime>
#include <QString>
#include <array>
#include <chrono>
#include <optional>

namespace kx {

inline constexpr const char* kDefaultTimePattern = "yyyy-MM-dd HH:mm:ss.SSS";
inline constexpr const char* kFileNameTimePattern = "yyyy-MM-dd_HH-mm-ss-SSS";

// Patterns are written the way the logs and file names have always shown them ("SSS" for
// milliseconds); Qt spells milliseconds "zzz", so patterns are translated here.
QString toQtDatePattern(const QString& pattern);

QString nowTimeString(const QString& pattern = QString::fromLatin1(kDefaultTimePattern));
// The current local time as "yyyy-MM-dd_HH-mm-ss-SSS" followed by the suffix.
QString nowTimeFileName(const QString& suffix = {});
qint64 nowTimestamp();
inline qint64 nowTime() {
    return nowTimestamp();
}
std::chrono::milliseconds nowDuration();

namespace DateTimeEx {
QString format(const QDateTime& dateTime, const QString& pattern);
}

namespace TimeEx {
QDateTime toDateTime(qint64 millisSinceEpoch);
// Local time as "mm:ss".
QString format(qint64 millisSinceEpoch);
// Days, hours, minutes, seconds and milliseconds with their units, zero parts left out:
// 3723004 gives "1h2m3s4ms", 0 gives "".
QString toPatternTime(qint64 millis);
}  // namespace TimeEx

namespace IntEx {
// {milliseconds, seconds, minutes, hours, days}.
std::array<qint64, 5> toPartTimes(qint64 millis);
// This integer with the flag bits set (true) or cleared (false).
inline qint64 add(qint64 value, qint64 flag, bool set) {
    return set ? (value | flag) : (value & ~flag);
}
}  // namespace IntEx

}  // namespace kx
