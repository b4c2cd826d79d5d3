/*
 * Turns texts into URLs, asset keys, integers and JSON, and JSON back into text. Bad input shows
 * in two ways: toUri and toIntOrNull return nothing, while toInt, built on toIntOrNull, and
 * fromJson throw. fromJsonIterable does both, since it calls fromJson first and then turns down
 * scalars.
 */
#include "foundation/util/string_ex.h"

#include <stdexcept>

namespace kx {

std::optional<QUrl> StringEx::toUri(const QString& text, const QString& scheme) {
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    if (!text.isEmpty() && !scheme.isEmpty() && url.scheme().isEmpty()) {
        url = QUrl(scheme + QStringLiteral("://") + text, QUrl::StrictMode);
        if (!url.isValid()) return std::nullopt;
    }
    return url;
}

QString StringEx::ensurePackagePrefix(const QString& key, const QString& package, const QString& prefix) {
    if (key.startsWith(QLatin1String("packages/"))) return key;
    const QString packagePart =
        package.isEmpty() ? QString() : QStringLiteral("packages/") + package + QLatin1Char('/');
    // With package "p" and prefix "img", both "a.png" and "img/a.png" become
    // "packages/p/img/a.png".
    if (!prefix.isEmpty() && !key.startsWith(prefix)) {
        const QString glue = prefix.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/");
        return packagePart + prefix + glue + key;
    }
    return packagePart + key;
}

bool StringEx::have(const QString& text, const QString& pattern) {
    // Equality is tried first because a text need not match itself as an expression: "a+b" finds
    // no match in "a+b", and "a(" is not even valid.
    if (text == pattern) return true;
    const QRegularExpression regex(pattern);
    return regex.isValid() && regex.match(text).hasMatch();
}

QRegularExpression StringEx::toRegex(const QString& text) {
    return QRegularExpression(text);
}

std::optional<qint64> StringEx::toIntOrNull(const QString& text, std::optional<int> radix) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    bool ok = false;
    qint64 value = 0;
    if (radix) {
        // Radix 0 would let toLongLong pick the base from the text's own prefix, so it is refused
        // along with the rest outside 2 to 36.
        if (*radix < 2 || *radix > 36) return std::nullopt;
        value = trimmed.toLongLong(&ok, *radix);
    } else {
        // The sign comes off so that the "0x" behind it can be seen: "-0x1F" is read as 1F and
        // negated to -31.
        QString digits = trimmed;
        bool negative = false;
        if (digits.startsWith(QLatin1Char('-')) || digits.startsWith(QLatin1Char('+'))) {
            negative = digits.startsWith(QLatin1Char('-'));
            digits.remove(0, 1);
        }
        if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
            value = digits.mid(2).toLongLong(&ok, 16);
            // toLongLong takes a sign of its own, so without this test "0x-5" would pass as a
            // number.
            if (ok && digits.size() > 2 && digits[2] != QLatin1Char('-') && digits[2] != QLatin1Char('+')) {
                if (negative) value = -value;
            } else {
                ok = false;
            }
        } else {
            // Reads trimmed, not digits, so the sign is still there for toLongLong to apply.
            value = trimmed.toLongLong(&ok, 10);
        }
    }
    if (!ok) return std::nullopt;
    return value;
}

qint64 StringEx::toInt(const QString& text, std::optional<int> radix) {
    if (auto value = toIntOrNull(text, radix)) return *value;
    throw std::invalid_argument(QStringLiteral("Invalid number: %1").arg(text).toStdString());
}

QString StringEx::connect(const QString& text, const std::optional<QString>& other) {
    return other ? text + *other : text;
}

nlohmann::json StringEx::fromJson(const QString& text) {
    return nlohmann::json::parse(text.toStdString());
}

std::optional<nlohmann::json> StringEx::fromJsonIterable(const QString& text) {
    nlohmann::json value = fromJson(text);
    if (value.is_array() || value.is_object()) return value;
    return std::nullopt;
}

QString ObjectEx::toJsonString(const nlohmann::json& value, std::optional<int> indent) {
    // An indent of -1 means compact output. The replace handler writes U+FFFD for invalid UTF-8,
    // where the default one would throw.
    return QString::fromStdString(
        value.dump(indent.value_or(-1), ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace kx
