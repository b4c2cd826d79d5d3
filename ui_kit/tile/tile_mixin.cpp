/*
 * Paints and drives a small on/off switch and builds the parts of a setting row: label, number
 * box, slider, switch, segment and plain text. The widgets created here have no parent, so they
 * belong to the caller until a layout or parent takes them. Callbacks are connected with the new
 * widget as their context and so end with it. The switch and the builders take their text, accent
 * and disabled colours from the same TileMixin constants.
 */
#include "ui_kit/tile/tile_mixin.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include "foundation/util/num_ex.h"
#include "ui_kit/tile/r_slider.h"
#include "ui_kit/view/state_decoration_widget.h"
#include "ui_kit/widget_ex/tap_area.h"

namespace kx {

namespace {
// Writes the colour as #AARRGGBB, which Qt style sheets read with the alpha first, so translucent
// colours keep their alpha. 0xFF333333 becomes #ff333333.
QString colorCss(const QColor& c) {
    return c.name(QColor::HexArgb);
}
}  // namespace

RSwitch::RSwitch(bool value, QWidget* parent) : QWidget(parent), value_(value) {
    setFixedSize(45, 30);
    setCursor(Qt::PointingHandCursor);
}

// Repaints without emitting toggled, so an owner can push its own state in without its callback
// running.
void RSwitch::setValue(bool value) {
    value_ = value;
    update();
}

void RSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The track spans x 3 to 42 and y 7 to 23; the corner radius of 8 is half its height, which
    // makes the ends round. The knob centre sits 8 in from an end, at x 11 when off and 34 when
    // on, and its radius of 6 leaves a 2 px rim.
    const QRectF track(3, 7, 39, 16);
    p.setPen(Qt::NoPen);
    // Being disabled outranks the value for the track colour, while the knob's side still shows
    // the value.
    p.setBrush(!isEnabled() ? TileMixin::disabledColor()
               : value_     ? QColor(TileMixin::kAccent)
                            : QColor(0xFFD8C4A0u));
    p.drawRoundedRect(track, 8, 8);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(value_ ? track.right() - 8 : track.left() + 8, track.center().y()), 6, 6);
}

void RSwitch::mousePressEvent(QMouseEvent* event) {
    gesture_.press(event, isEnabled());
    // The tile or sheet behind sees the press as well; the release still comes back here.
    event->ignore();
}

void RSwitch::mouseReleaseEvent(QMouseEvent* event) {
    // The value flips only when the gesture accepts the release. It is stored before the signal
    // goes out, so a slot that reads value() sees the new state.
    if (!gesture_.release(event, this)) return;
    setValue(!value_);
    emit toggled(value_);
}

QLabel* TileMixin::buildLabelWidget(const QString& label) {
    auto* text = new QLabel(label);
    text->setStyleSheet(
        QStringLiteral("QLabel { color: %1; font-size: 14px; font-weight: 400; padding: 8px 12px; }")
            .arg(colorCss(QColor(kTextColor))));
    // Every tile's label column is 80 wide; a longer text widens its own box instead of being cut,
    // and the box follows a later change of the text.
    text->setMinimumWidth(80);
    text->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    return text;
}

TapLabel* TileMixin::buildNumberWidget(const QString& number, std::function<void()> onTap) {
    auto* box = new TapLabel(number);
    box->setAlignment(Qt::AlignCenter);
    box->setMinimumSize(50, 26);
    box->setCursor(Qt::PointingHandCursor);
    box->setStyleSheet(
        QStringLiteral("QLabel { background: #F7EFE7; border-radius: 4px; padding: 4px 8px; color: %1; "
                       "font-size: 14px; }")
            .arg(colorCss(QColor(kTextColor))));
    // Calling an empty std::function throws, so an absent callback is left unconnected; the same
    // holds for the slider and the switch.
    if (onTap) QObject::connect(box, &TapLabel::tapped, box, std::move(onTap));
    return box;
}

RSlider* TileMixin::buildSliderWidget(const QColor& activeColor, const std::optional<QString>& label,
                                      std::function<void(double)> onChangeEnd,
                                      std::function<void(double)> onChanged, double value, double maximum,
                                      double minimum) {
    auto* slider = new RSlider;
    slider->setRange(minimum, maximum);
    slider->setValue(value);
    slider->setActiveColor(activeColor);
    // A label that is present but empty still counts as given; only nullopt falls back to the
    // number. The text is worked out once here, from the initial value.
    slider->setLabel(label.value_or(NumEx::toDigits(value, 2)));
    // Connected after the initial value is set, so building the slider does not run the caller's
    // callbacks.
    if (onChanged) QObject::connect(slider, &RSlider::valueChanged, slider, std::move(onChanged));
    if (onChangeEnd) QObject::connect(slider, &RSlider::changeEnd, slider, std::move(onChangeEnd));
    return slider;
}

RSwitch* TileMixin::buildSwitchWidget(bool value, std::function<void(bool)> onChanged) {
    auto* sw = new RSwitch(value);
    if (onChanged) QObject::connect(sw, &RSwitch::toggled, sw, std::move(onChanged));
    return sw;
}

// The disabled background wins over the selected one, but the text style follows the selected flag
// alone. A segment that is enabled and not selected gets no decoration, and the bare label is
// returned instead of a wrapper, so callers must not rely on the concrete type.
QWidget* TileMixin::buildSegmentTextWidget(bool enabled, bool selected, const QColor& selectedColor,
                                           const TextStyle& selectedTextStyle, const QString& text) {
    auto* label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    const TextStyle style = selected ? selectedTextStyle : TextStyle{QColor(kTextColor), 14};
    // The label's own background stays transparent so that the decoration painted by the wrapper
    // behind it shows through.
    label->setStyleSheet(
        QStringLiteral("QLabel { color: %1; font-size: %2px; padding: 6px; background: transparent; }")
            .arg(colorCss(style.color))
            .arg(style.fontSize));
    std::optional<BoxDecoration> decoration;
    if (!enabled)
        decoration = BoxDecoration{disabledColor(), 8, {}, 0};
    else if (selected)
        decoration = BoxDecoration{selectedColor, 8, {}, 0};
    return StateDecorationWidgetEx::backgroundDecoration(label, decoration);
}

QWidget* TileMixin::buildSegmentTextWidget(bool selected, const QColor& selectedColor, QWidget* child) {
    if (!child) return nullptr;
    return StateDecorationWidgetEx::backgroundDecoration(
        child, selected ? std::optional(BoxDecoration{selectedColor, 8, {}, 0}) : std::nullopt);
}

QWidget* TileMixin::buildTextWidget(const std::optional<QString>& text, QWidget* child) {
    if (child) return child;
    if (!text) return nullptr;
    auto* label = new QLabel(*text);
    label->setStyleSheet(
        QStringLiteral("QLabel { color: %1; font-size: 14px; }").arg(colorCss(QColor(kTextColor))));
    return label;
}

}  // namespace kx
