#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "canvas/core/canvas_delegate.h"

class QHBoxLayout;

namespace kx {

class CanvasIconWidget;
class CanvasNumberInputWidget;
struct CanvasListener;
struct ElementBean;

// Base of the property panel's rows. A row shows the canvas as it is at its build and builds
// itself again after every change of the selection, an element, the element list or the unit.
class PropertyRowWidget : public QWidget {
    Q_OBJECT
public:
    explicit PropertyRowWidget(CanvasDelegate& canvasDelegate, QWidget* parent = nullptr);
    ~PropertyRowWidget() override;

    CanvasDelegate& canvasDelegate() const { return *canvasDelegate_; }
    // Builds the row now from the canvas.
    void rebuild();
    // One rebuild after the current event, however many changes come in it.
    void scheduleRebuild();

    // The controls of the current build, found by their tooltip (message text) or label.
    CanvasIconWidget* button(const QString& tooltip) const;
    CanvasNumberInputWidget* field(const QString& tooltip) const;

protected:
    virtual void build(QHBoxLayout* row) = 0;

    // Writes the record of the element as one undo step; elements without a record are left alone.
    static void changeRecord(const ElementPtr& element, bool parseOriginData,
                             std::function<void(ElementBean&)> write);

    struct FieldSpec {
        FieldSpec(QString label, QString tooltip, std::optional<double> value,
                  std::function<QString(double)> formatter, std::function<void(double)> onChanged)
            : label(std::move(label)),
              tooltip(std::move(tooltip)),
              value(value),
              formatter(std::move(formatter)),
              onChanged(std::move(onChanged)) {}
        FieldSpec& range(double low, double high) {
            minValue = low;
            maxValue = high;
            return *this;
        }
        // A size: zero or less is refused.
        FieldSpec& aboveZero() {
            positive = true;
            return *this;
        }
        FieldSpec& withSuffix(const QString& text) {
            suffix = text;
            return *this;
        }
        FieldSpec& enabled(bool on) {
            enable = on;
            return *this;
        }

        QString label;
        QString tooltip;
        std::optional<double> value;
        std::function<QString(double)> formatter;
        std::function<void(double)> onChanged;
        std::optional<double> minValue;
        std::optional<double> maxValue;
        bool positive = false;
        std::optional<QString> suffix;
        bool enable = true;
    };
    // A 26-high field at most 100 wide. A number equal to the shown text (a field left without
    // editing) changes nothing. Only the first change of one build is applied: later ones worked
    // against geometry that is no longer there (a field losing its focus after Enter, as the row
    // is rebuilt).
    CanvasNumberInputWidget* numberField(FieldSpec spec);
    CanvasIconWidget* iconButton(const QString& svgKey, const QString& text, std::function<void()> onTap,
                                 bool enable = true, bool selected = false);

private:
    QPointer<CanvasDelegate> canvasDelegate_;
    std::shared_ptr<CanvasListener> listener_;
    std::shared_ptr<bool> live_;
    bool rebuildPending_ = false;
};

}  // namespace kx
