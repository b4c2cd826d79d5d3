#include "foundation/util/num_ex.h"

#include <cmath>
#include <stdexcept>

namespace kx {

QString NumEx::toDigits(double value, int digits, bool ensureInt, bool removeZero) {
    if (ensureInt && std::isfinite(value) && std::round(value) == value) {
        return QString::number(static_cast<qint64>(value));
    }
    QString text = QString::number(value, 'f', digits);
    if (!removeZero) return text;
    bool ok = false;
    if (text.toDouble(&ok) == 0.0 && ok) return QStringLiteral("0");
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0'))) text.chop(1);
        if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    }
    return text;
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
