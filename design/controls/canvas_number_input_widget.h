#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

namespace kx {

class CanvasDelegate;
class SingleInputWidget;
class TextFieldConfig;

// What a submitted number text comes to: nothing (empty), a refusal, or the number to apply.
struct NumberInputCheck {
    enum class Kind { empty, refused, accepted } kind = Kind::empty;
    double value = 0;
};

// "[min~max]", "[min~]", "[~max]", else the tooltip.
QString numberInputHint(std::optional<double> minValue, std::optional<double> maxValue,
                        const QString& tooltip);
// Parsed with the C locale; out of bounds or not a number is refused, an empty text changes nothing.
// With aboveZero, zero and less are refused too.
NumberInputCheck checkNumberInput(const QString& text, std::optional<double> minValue,
                                  std::optional<double> maxValue, bool aboveZero = false);
// A number's own text: the shortest that reads back the same, C locale.
QString numberText(double value);

// The numeric field of the property panel, the engraving layer and the size dialog. While it has
// the focus the canvas's Delete and arrow keys are off, so they edit the text instead.
// Enter and the focus leaving apply the text. Escape takes it back: the field puts back the text it
// had when it took the focus and gives the keyboard up, and the Escape goes no further. Reaching the
// window or the dialog, it would close the page or the dialog, whose taking of the focus would then
// apply the typed text on the way out.
class CanvasNumberInputWidget : public QWidget {
    Q_OBJECT
public:
    struct Config {
        CanvasDelegate* canvasDelegate = nullptr;
        bool enable = true;
        std::optional<double> value;
        std::optional<double> minValue;
        std::optional<double> maxValue;
        // A size: zero or less is refused as a number out of range is, with no bound in the hint.
        bool aboveZero = false;
        std::function<QString(double)> formatter;
        QWidget* label = nullptr;
        QString tooltip;
        double minHeight = 26;
        double maxWidth = 100;
        std::function<void(double)> onChanged;
        // Shown after the text, never part of what is checked ("%", "mm/s", "°").
        std::optional<QString> suffix;
    };

    explicit CanvasNumberInputWidget(Config config, QWidget* parent = nullptr);
    ~CanvasNumberInputWidget() override;

    QString valueText() const;
    QString hintText() const;
    QString text() const;
    QWidget* editor() const;
    // Checks the text as Enter does.
    void submit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void check(const QString& text);
    void onFocusChanged(bool focus);
    void takeBack();

    Config config_;
    std::shared_ptr<TextFieldConfig> fieldConfig_;
    SingleInputWidget* input_ = nullptr;
    QString textAtFocus_;
};

}  // namespace kx
