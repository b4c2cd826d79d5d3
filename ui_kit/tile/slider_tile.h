#pragma once

#include <QMargins>
#include <QPointer>
#include <QWidget>
#include <functional>

class QHBoxLayout;
class QLabel;

namespace kx {

class RSlider;

// A labelled slider with its value written beside it.
class SliderTile : public QWidget {
    Q_OBJECT
public:
    struct Config {
        QWidget* labelWidget = nullptr;  // taken over by the tile
        QMargins padding;
        bool reset = false;  // take `value` again at every rebuild
        int digits = 0;
        double value = 0;
        double minimum = 0;
        double maximum = 100;
        std::function<void(double)> onChangeEnd;
    };

    explicit SliderTile(Config config, QWidget* parent = nullptr);

    // The owner hands a new configuration; the user's value stays unless reset is set or it has
    // left the new range.
    void setConfig(Config config);
    double currentValue() const { return currentValue_; }
    QString valueText() const;
    RSlider* slider() const { return slider_; }

private:
    void rebuild();

    Config config_;
    double currentValue_;
    RSlider* slider_;
    QLabel* valueLabel_;
    QHBoxLayout* row_;
    QPointer<QWidget> label_;
};

}  // namespace kx
