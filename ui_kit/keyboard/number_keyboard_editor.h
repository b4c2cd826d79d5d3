#pragma once

#include <QString>
#include <QVariant>
#include <optional>

#include "foundation/util/num_ex.h"

namespace kx {

enum class NumberKeyboardType { number, decimal, backspace, sign };

// The editing rules of the numeric keypad, apart from its widgets, so every key sequence can be
// checked directly. Numbers are read and written with the C locale only.
class NumberKeyboardEditor {
public:
    struct Config {
        std::optional<double> initNumber;
        std::optional<double> maxValue;
        std::optional<double> minValue;
        NumType numType = NumType::d;
        int digits = 2;
        int maxLength = 9;
    };

    // What the done key leads to.
    enum class Done { closeWithValue, closeEmpty, refused };
    struct DoneResult {
        Done done;
        QVariant value;  // qint64 for whole numbers, double for decimals; invalid otherwise
    };

    explicit NumberKeyboardEditor(Config config);

    const Config& config() const { return config_; }
    QString numberValue() const { return numberValue_; }
    bool isSelectAll() const { return isSelectAll_; }
    void toggleSelectAll() { isSelectAll_ = !isSelectAll_; }

    bool isSupportDecimal() const { return config_.numType == NumType::d; }
    bool isSupportNegative() const { return !config_.minValue || *config_.minValue < 0; }
    bool isShowPackUp() const { return config_.numType == NumType::d ? !isSupportNegative() : true; }
    // The "0" key spans two columns when it is the only other key of the last row.
    bool isWideZero() const { return config_.numType == NumType::i && !isSupportNegative(); }

    // Applies one key; false when the key was ignored (nothing to redraw).
    bool input(const QString& label, NumberKeyboardType kind);
    DoneResult done();

    bool checkInputValue(const QString& text) const;
    std::optional<QString> formatValue(std::optional<double> value) const;
    // "[min~max]" and the one-sided forms; none without bounds. Without the prefix.
    std::optional<QString> rangeText() const;

private:
    Config config_;
    QString numberValue_;
    bool isSelectAll_ = true;
};

}  // namespace kx
