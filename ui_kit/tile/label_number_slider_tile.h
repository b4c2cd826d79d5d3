#pragma once

#include <QString>
#include <QWidget>
#include <functional>

#include "foundation/util/num_ex.h"

class QLabel;

namespace kx {

class RSlider;
class TapLabel;

// A label, a number box that opens the keypad, and a slider over one value.
class LabelNumberSliderTile : public QWidget {
    Q_OBJECT
public:
    struct Config {
        QString label;
        double value = 0;
        double minValue = 1;
        double maxValue = 100;
        NumType numType = NumType::i;
        std::function<void(double)> onValueChanged;
    };

    explicit LabelNumberSliderTile(Config config, QWidget* parent = nullptr);

    // The owner's new configuration wins over a value the user has not reported yet.
    void setConfig(Config config);
    double currentValue() const { return currentValue_; }
    QString numberText() const;
    RSlider* slider() const { return slider_; }
    TapLabel* numberBox() const { return number_; }
    // What the keypad's closing does: a number becomes the value, nothing is ignored.
    void applyKeyboardResult(const QVariant& result);

private:
    void rebuild();

    Config config_;
    double currentValue_;
    QLabel* label_;
    TapLabel* number_;
    RSlider* slider_;
};

}  // namespace kx
