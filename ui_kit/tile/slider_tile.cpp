/*
 * Joins an optional label, a slider and a value text in one row. Slider movement updates
 * currentValue_ and the display at once, while the owner is told only when the change ends.
 * setConfig() decides whether the user's value survives a new configuration, and rebuild() then
 * writes the result to the widgets.
 */
#include "ui_kit/tile/slider_tile.h"

#include <QHBoxLayout>
#include <QLabel>
#include <algorithm>

#include "foundation/util/num_ex.h"
#include "ui_kit/tile/r_slider.h"
#include "ui_kit/tile/tile_mixin.h"

namespace kx {

SliderTile::SliderTile(Config config, QWidget* parent)
    : QWidget(parent), config_(std::move(config)), currentValue_(config_.value) {
    row_ = new QHBoxLayout(this);
    row_->setSpacing(8);
    slider_ = new RSlider;
    slider_->setActiveColor(QColor(TileMixin::kSliderActive));
    valueLabel_ = new QLabel;
    valueLabel_->setAlignment(Qt::AlignCenter);
    valueLabel_->setMinimumWidth(40);
    valueLabel_->setStyleSheet(QStringLiteral("QLabel { color: #333333; font-size: 14px; }"));
    row_->addWidget(slider_, 1);
    row_->addWidget(valueLabel_);
    connect(slider_, &RSlider::valueChanged, this, [this](double v) {
        currentValue_ = v;
        // This does not loop, since the slider's setters emit nothing.
        rebuild();
    });
    connect(slider_, &RSlider::changeEnd, this, [this](double v) {
        if (config_.onChangeEnd) config_.onChangeEnd(v);
    });
    // Passes a copy of config_, so moving it back into the member is harmless. It also inserts the
    // label, which is not yet in the row.
    setConfig(config_);
}

void SliderTile::setConfig(Config config) {
    // The tile owns its label, so a replaced one is deleted; the same pointer handed in again is
    // kept.
    if (label_ && label_ != config.labelWidget) delete label_;
    config_ = std::move(config);
    label_ = config_.labelWidget;
    if (label_ && row_->indexOf(label_) < 0) row_->insertWidget(0, label_);
    row_->setContentsMargins(config_.padding);
    // Keeps the bounds valid for the clamp in rebuild(): 10..5 becomes 5..5.
    config_.minimum = std::min(config_.minimum, config_.maximum);
    // With a user value of 80, a new range of 0..50 falls back to the configured value, while
    // 0..90 keeps 80.
    if (config_.reset || currentValue_ < config_.minimum || currentValue_ > config_.maximum)
        currentValue_ = config_.value;
    rebuild();
}

QString SliderTile::valueText() const {
    return NumEx::toDigits(currentValue_, config_.digits);
}

void SliderTile::rebuild() {
    // A value field outside the range would put the thumb off the track; the slider only ever
    // sees a value within it.
    currentValue_ = std::clamp(currentValue_, config_.minimum, config_.maximum);
    slider_->setRange(config_.minimum, config_.maximum);
    slider_->setValue(currentValue_);
    slider_->setLabel(valueText());
    valueLabel_->setText(valueText());
}

}  // namespace kx
