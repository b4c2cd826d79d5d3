/*
 * Keeps one number in step between a text box and a slider. currentValue_ is the single source:
 * the slider, the keypad and a new configuration all write it, then rebuild() pushes it to the
 * child widgets. The owner hears of changes through onValueChanged, but not of values it sets
 * itself with setConfig.
 */
#include "ui_kit/tile/label_number_slider_tile.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <cmath>

#include "ui_kit/keyboard/number_keyboard_dialog.h"
#include "ui_kit/tile/r_slider.h"
#include "ui_kit/tile/tile_mixin.h"
#include "ui_kit/widget_ex/tap_area.h"

namespace kx {

LabelNumberSliderTile::LabelNumberSliderTile(Config config, QWidget* parent)
    : QWidget(parent), config_(std::move(config)), currentValue_(config_.value) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* first = new QHBoxLayout;
    first->setContentsMargins(0, 0, 12, 0);
    label_ = TileMixin::buildLabelWidget(config_.label);
    first->addWidget(label_);
    first->addStretch(1);
    // The text starts empty because the rebuild() at the end of the constructor fills it.
    number_ = TileMixin::buildNumberWidget(QString(), [this] {
        NumberKeyboardDialog::Config kc;
        kc.editor = {.initNumber = currentValue_,
                     .maxValue = config_.maxValue,
                     .minValue = config_.minValue,
                     .numType = config_.numType,
                     .digits = 0,
                     .maxLength = 9};
        kc.enablePop = true;
        NumberKeyboardDialog::show(this, kc,
                                   [self = QPointer<LabelNumberSliderTile>(this)](const QVariant& r) {
                                       if (self) self->applyKeyboardResult(r);
                                   });
    });
    first->addWidget(number_);
    column->addLayout(first);
    slider_ = TileMixin::buildSliderWidget(
        QColor(TileMixin::kSliderActive), QString(),
        [this](double) {
            // Integer tiles report a rounded value while currentValue_ keeps its fraction: at 41.6
            // the owner is told 42.
            if (config_.onValueChanged)
                config_.onValueChanged(config_.numType == NumType::i ? std::round(currentValue_)
                                                                     : currentValue_);
        },
        [this](double v) {
            currentValue_ = v;
            rebuild();
        },
        currentValue_, config_.maxValue, config_.minValue);
    column->addWidget(slider_);
    rebuild();
}

void LabelNumberSliderTile::setConfig(Config config) {
    config_ = std::move(config);
    currentValue_ = config_.value;
    rebuild();
}

QString LabelNumberSliderTile::numberText() const {
    return formatNumber(currentValue_, config_.numType);
}

void LabelNumberSliderTile::applyKeyboardResult(const QVariant& result) {
    // An invalid result carries no number, so the value stays and the owner is not called.
    if (!result.isValid()) return;
    currentValue_ = result.toDouble();
    if (config_.onValueChanged) config_.onValueChanged(currentValue_);
    rebuild();
}

void LabelNumberSliderTile::rebuild() {
    label_->setText(config_.label);
    number_->setText(numberText());
    // The range must come before the value, which the slider clamps to its current range. Going
    // from 1..100 to 1..200 with a value of 150, the other order would leave the thumb at 100.
    slider_->setRange(config_.minValue, config_.maxValue);
    slider_->setValue(currentValue_);
    slider_->setLabel(numberText());
}

}  // namespace kx
