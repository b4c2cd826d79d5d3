/*
 * Keeps the text typed on a numeric keypad as a string and edits it one key at a time. The
 * constructor fills it from the initial number and leaves it selected, so the first key replaces
 * it. input() applies the limits on decimals and length but not the value bounds. done() checks
 * those bounds, then either refuses and selects the text again or returns the parsed number.
 */
#include "ui_kit/keyboard/number_keyboard_editor.h"

#include <QLocale>

namespace kx {

namespace {

// A null result marks text that is no complete number, such as "" or "-", so callers can tell it
// from a real 0.
std::optional<double> parseDouble(const QString& text) {
    bool ok = false;
    const double v = QLocale::c().toDouble(text, &ok);
    return ok ? std::optional(v) : std::nullopt;
}

// Text with a point does not parse here, which lets input() tell "0" from "0.".
std::optional<qint64> parseInt(const QString& text) {
    bool ok = false;
    const qint64 v = QLocale::c().toLongLong(text, &ok);
    return ok ? std::optional(v) : std::nullopt;
}

}  // namespace

NumberKeyboardEditor::NumberKeyboardEditor(Config config) : config_(config) {
    numberValue_ = formatValue(config_.initNumber).value_or(QString());
}

std::optional<QString> NumberKeyboardEditor::formatValue(std::optional<double> value) const {
    if (!value) return std::nullopt;
    return formatNumber(*value, config_.numType, config_.digits);
}

std::optional<QString> NumberKeyboardEditor::rangeText() const {
    const auto min = formatValue(config_.minValue);
    const auto max = formatValue(config_.maxValue);
    if (min && max) return QStringLiteral("[%1~%2]").arg(*min, *max);
    if (min) return QStringLiteral("[%1~]").arg(*min);
    if (max) return QStringLiteral("[~%1]").arg(*max);
    return std::nullopt;
}

bool NumberKeyboardEditor::checkInputValue(const QString& text) const {
    // No entry is valid whatever the bounds, so the user can close the keypad without a value.
    if (text.isEmpty()) return true;
    const auto value = parseDouble(text);
    if (!value) return false;
    // Both bounds are inclusive: with a maximum of 10, "10" passes and "10.01" fails.
    if (config_.maxValue && *value > *config_.maxValue) return false;
    if (config_.minValue && *value < *config_.minValue) return false;
    return true;
}

bool NumberKeyboardEditor::input(const QString& label, NumberKeyboardType kind) {
    // Only an entry written as an integer zero ("0", "-0") is a placeholder to replace: "0." and
    // "0.0" are the start of a decimal such as 0.05.
    const auto asInt = parseInt(numberValue_);
    const bool zeroEntry = asInt && *asInt == 0;
    if (isSelectAll_ || zeroEntry) {
        const bool typing = kind == NumberKeyboardType::number || kind == NumberKeyboardType::decimal;
        // A typed "-0" keeps its sign when the user goes on with digits or a point.
        const QString sign = !isSelectAll_ && typing && numberValue_.startsWith(QLatin1Char('-'))
                                 ? QStringLiteral("-")
                                 : QString();
        // With "12" selected, the digit 5 leaves "5", the decimal key starts again from "0", and
        // backspace clears everything.
        numberValue_ = sign + (kind == NumberKeyboardType::decimal ? QStringLiteral("0") : QString());
        isSelectAll_ = false;
    }
    switch (kind) {
        case NumberKeyboardType::backspace:
            if (!numberValue_.isEmpty()) numberValue_.chop(1);
            break;
        case NumberKeyboardType::sign:
            if (numberValue_.startsWith(QLatin1Char('-')))
                numberValue_.remove(0, 1);
            else
                numberValue_.prepend(QLatin1Char('-'));
            break;
        case NumberKeyboardType::decimal:
            if (config_.numType == NumType::d && !numberValue_.contains(QLatin1Char('.')))
                numberValue_.append(QLatin1Char('.'));
            break;
        case NumberKeyboardType::number: {
            const qsizetype point = numberValue_.indexOf(QLatin1Char('.'));
            // Counts the decimals already typed: "1.25" has 4 - 1 - 1 = 2, so with two digits
            // allowed the next digit is dropped.
            if (config_.numType == NumType::d && point >= 0 &&
                numberValue_.size() - point - 1 >= config_.digits)
                return false;
            // The length includes the sign and the point, so "-12.5" uses five characters.
            if (numberValue_.size() < config_.maxLength) numberValue_.append(label);
            break;
        }
    }
    return true;
}

NumberKeyboardEditor::DoneResult NumberKeyboardEditor::done() {
    if (!checkInputValue(numberValue_)) {
        // Selecting the refused text lets the next key start a new entry.
        isSelectAll_ = true;
        return {Done::refused, {}};
    }
    if (config_.numType == NumType::d) {
        if (const auto v = parseDouble(numberValue_)) return {Done::closeWithValue, *v};
    } else if (const auto v = parseInt(numberValue_)) {
        return {Done::closeWithValue, *v};
    }
    // Empty text passes the check but parses to no number, so it ends here.
    return {Done::closeEmpty, {}};
}

}  // namespace kx
