/*
 * Hosts the erasing view with a slider, a wand switch and step buttons around it. User input goes
 * through the controller to the view; the view reports its undo and redo state through two
 * callbacks, which store it and call refresh. The controls are brought in line with the stored
 * fields only in refresh, so a method that changes a field calls it afterwards. Confirming hands
 * over the view's current picture and closes the screen.
 */
#include "design/editing/image_edit_eraser_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "design/editing/image_edit_app_bar.h"
#include "foundation/util/image_ex.h"
#include "ui_kit/dialog/dialog_mixin.h"
#include "ui_kit/l10n/tq_module.h"
#include "ui_kit/tile/label_number_slider_tile.h"
#include "ui_kit/tile/tile_mixin.h"

namespace kx {

namespace {

// Made without text, because refresh writes the label together with the step count.
QPushButton* stepButton(const QString& svg) {
    auto* button = new QPushButton;
    button->setIcon(editingSvgIcon(svg));
    button->setFlat(true);
    return button;
}

}  // namespace

ImageEditEraserScreen::ImageEditEraserScreen(const QImage& picture, OnSubmitted onSubmitted, QWidget* parent)
    : QWidget(parent), onSubmitted_(std::move(onSubmitted)) {
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(0xFFE9E1D8u));
    setPalette(palette);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(buildImageEditAppBar(
        TQModule::eraser(),
        {imageEditAction(QStringLiteral("image_edit_confirm.svg"), QString(), [this] { confirm(); })}));

    EraseRestoreModel model{picture, picture, loadAssetImage(QStringLiteral("assets/png/bg.png"))};
    // The two callbacks are the only source of the undo and redo fields; the buttons below just
    // ask the controller for a step and wait for the report.
    view_ = new EraserRestoreView(
        std::move(model), &controller_,
        [this](bool notEmpty, int count) {
            canUndo_ = notEmpty;
            undoCount_ = count;
            refresh();
        },
        [this](bool notEmpty, int count) {
            canRedo_ = notEmpty;
            redoCount_ = count;
            refresh();
        });
    // The controller has to know the view before a button or the slider can send it anything.
    controller_.attach(view_);
    column->addWidget(view_, 1);

    strokeTile_ = new LabelNumberSliderTile({.label = TQModule::strokeWidth(),
                                             .value = double(strokeWidth_),
                                             .minValue = 1,
                                             .maxValue = 100,
                                             .numType = NumType::i,
                                             .onValueChanged = [this](double v) { setStrokeWidth(int(v)); }});
    column->addWidget(strokeTile_);

    auto* buttons = new QWidget;
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(16, 0, 16, 12);
    row->setSpacing(20);
    row->addStretch(1);
    auto* wand = new QPushButton;
    wand->setFlat(true);
    auto* wandRow = new QHBoxLayout(wand);
    wandRow->setContentsMargins(4, 0, 4, 0);
    // The switch and the button around it both end in setMagicWand: the switch passes its new
    // value, a click beside it inverts the current one.
    wandSwitch_ = TileMixin::buildSwitchWidget(false, [this](bool on) { setMagicWand(on); });
    wandRow->addWidget(wandSwitch_);
    wandRow->addWidget(new QLabel(TQModule::wand()));
    // A push button does not count a layout placed inside it when it works out its size, so
    // without this the switch and label could be squeezed.
    wand->setMinimumSize(wandRow->sizeHint());
    connect(wand, &QPushButton::clicked, this, [this] { setMagicWand(!magicWand_); });
    row->addWidget(wand);
    undoButton_ = stepButton(QStringLiteral("image_edit_undo.svg"));
    connect(undoButton_, &QPushButton::clicked, this, [this] { controller_.previousStep(); });
    row->addWidget(undoButton_);
    redoButton_ = stepButton(QStringLiteral("image_edit_redo.svg"));
    connect(redoButton_, &QPushButton::clicked, this, [this] { controller_.nextStep(); });
    row->addWidget(redoButton_);
    column->addWidget(buttons);
    refresh();
}

void ImageEditEraserScreen::setMagicWand(bool on) {
    magicWand_ = on;
    controller_.switchEditType(on ? EditType::magicWand : EditType::erase);
    refresh();
}

// One number serves both modes: as brush width when erasing and as threshold with the wand. A
// value of 35 stays 35 when the mode changes; only the slider's label differs.
void ImageEditEraserScreen::setStrokeWidth(int width) {
    strokeWidth_ = width;
    controller_.updateStrokeWidth(width);
    refresh();
}

void ImageEditEraserScreen::confirm() {
    // The picture is submitted even if nothing was erased. The view is held by a guarded pointer,
    // so it is tested first.
    if (view_ && onSubmitted_) onSubmitted_(view_->model().image);
    QPointer<ImageEditEraserScreen> self(this);
    // Deferred to the event loop, so the confirm button's click handler has returned before the
    // screen closes.
    QTimer::singleShot(0, this, [self] { DialogMixin::closeDialogIf(self); });
}

// The null checks let this run while the constructor is still building the controls, should the
// view report its state that early. The last line of the constructor calls it again with
// everything in place.
void ImageEditEraserScreen::refresh() {
    if (strokeTile_) {
        // The whole configuration is replaced to change the label, so the range and the callback
        // must be repeated as the constructor gave them.
        strokeTile_->setConfig({.label = magicWand_ ? TQModule::threshold() : TQModule::strokeWidth(),
                                .value = double(strokeWidth_),
                                .minValue = 1,
                                .maxValue = 100,
                                .numType = NumType::i,
                                .onValueChanged = [this](double v) { setStrokeWidth(int(v)); }});
    }
    // Needed when the mode was changed by the button or by a caller; after a tap on the switch
    // itself the values already agree.
    if (wandSwitch_ && wandSwitch_->value() != magicWand_) wandSwitch_->setValue(magicWand_);
    if (undoButton_) {
        // The label is the translated word followed directly by the number of steps, while the
        // separate flag decides whether the button can be used.
        undoButton_->setText(TQModule::prev() + QString::number(undoCount_));
        undoButton_->setEnabled(canUndo_);
    }
    if (redoButton_) {
        redoButton_->setText(TQModule::next() + QString::number(redoCount_));
        redoButton_->setEnabled(canRedo_);
    }
}

}  // namespace kx
