/*
 * Lets the user cut a picture and confirm the cut before it is handed on. The screen is a stack of
 * three pages (progress, result, editor), and refresh picks the page from the source bytes, the
 * processing flag and the cut data, so methods change that state first and call refresh after. A
 * cut goes from cut() through the crop controller and comes back in onCropped or onCropFailed.
 * From the result, confirm submits the picture and closes the screen, while discard drops it and
 * builds a new editor from the original bytes.
 */
#include "design/editing/image_cropper_screen.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "design/editing/image_edit_app_bar.h"
#include "foundation/config/overlays.h"
#include "foundation/log/l.h"
#include "foundation/overlay/loading_indicator.h"
#include "foundation/util/image_meta.h"
#include "image_tools/crop/crop.h"
#include "ui_kit/dialog/dialog_mixin.h"
#include "ui_kit/l10n/tq_module.h"

namespace kx {

namespace {

// The preview mask is opaque and has the colour of the screen's background, so the part to be cut
// away seems to vanish. The editing mask is black at 100 of 255, about 39 %, and lets that part
// show through.
constexpr QRgb kPreviewMask = 0xFFE9E1D8u;
const QColor kEditMask(0, 0, 0, 100);

// One shape button. The ratio is width over height, and no value leaves the proportions free.
struct Shape {
    QString label;
    std::optional<double> ratio;
    bool circle;
    const char* svg;
};

// The position in this list is the index chooseShape takes, and the buttons are built in the same
// order: 0 is 16 : 9, 5 is the circle. Moving an entry changes what callers of chooseShape get.
QList<Shape> shapes() {
    return {
        {QStringLiteral("16 : 9"), 1.7777777777777777, false, "average_width.svg"},
        {QStringLiteral("8 : 5"), 1.6, false, "average_width.svg"},
        {QStringLiteral("7 : 5"), 1.4, false, "average_size.svg"},
        {QStringLiteral("4 : 3"), 1.3333333333333333, false, "average_size.svg"},
        {QStringLiteral("Free"), std::nullopt, false, "image_crop.svg"},
        {TQModule::circle(), std::nullopt, true, "image_filter_seal.svg"},
    };
}

}  // namespace

// The buttons, the chip and the pages must all exist before the closing buildEditor and refresh
// calls, which use them without null checks.
ImageCropperScreen::ImageCropperScreen(std::optional<QByteArray> bytes, OnSubmitted onSubmitted,
                                       QWidget* parent)
    : QWidget(parent), bytes_(std::move(bytes)), onSubmitted_(std::move(onSubmitted)) {
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(kPreviewMask));
    setPalette(palette);

    scissors_ =
        imageEditAction(QStringLiteral("image_edit_scissors.svg"), TQModule::cut(), [this] { cut(); });
    confirm_ = imageEditAction(QStringLiteral("image_edit_confirm.svg"), QString(), [this] { confirm(); });
    undo_ = imageEditAction(QStringLiteral("image_edit_undo.svg"), QString(), [this] { discard(); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildImageEditAppBar(TQModule::cut(), {scissors_, confirm_, undo_}));
    auto* body = new QWidget;
    stack_ = new QStackedLayout(body);
    column->addWidget(body, 1);

    progressPage_ = new QWidget;
    auto* progressLayout = new QGridLayout(progressPage_);
    auto* indicator = new LoadingIndicator;
    indicator->setFixedSize(40, 40);
    progressLayout->addWidget(indicator, 0, 0, Qt::AlignCenter);
    stack_->addWidget(progressPage_);

    resultPage_ = new QLabel;
    resultPage_->setAlignment(Qt::AlignCenter);
    stack_->addWidget(resultPage_);

    editorPage_ = new QWidget;
    auto* editorColumn = new QVBoxLayout(editorPage_);
    editorColumn->setContentsMargins(16, 16, 16, 16);
    auto* editorArea = new QWidget;
    auto* editorGrid = new QGridLayout(editorArea);
    editorGrid->setContentsMargins(0, 0, 0, 0);
    // This area must stay the first item of the column, because buildEditor finds the crop grid
    // through itemAt(0).
    editorColumn->addWidget(editorArea, 1);
    chip_ = new QPushButton;
    chip_->setCheckable(true);
    chip_->setStyleSheet(QStringLiteral(
        "QPushButton { background: white; border: 1px solid #999; border-radius: 14px; padding: 4px 14px; }"
        "QPushButton:checked { background: #F5DFA0; border-color: #785900; }"));
    connect(chip_, &QPushButton::toggled, this, [this](bool checked) { setPreviewing(checked); });
    auto* chipBox = new QWidget;
    auto* chipLayout = new QHBoxLayout(chipBox);
    chipLayout->setContentsMargins(0, 0, 16, 16);
    chipLayout->addWidget(chip_);
    // The chip shares cell 0, 0 with the crop widget that buildEditor adds, so it floats over the
    // picture's lower right corner.
    editorGrid->addWidget(chipBox, 0, 0, Qt::AlignRight | Qt::AlignBottom);
    chipBox_ = chipBox;
    editorGrid->setContentsMargins(0, 0, 0, 0);
    auto* shapeRow = new QWidget;
    auto* shapeLayout = new QHBoxLayout(shapeRow);
    shapeLayout->setSpacing(16);
    shapeLayout->addStretch(1);
    const QList<Shape> all = shapes();
    for (int i = 0; i < all.size(); ++i) {
        auto* button = new QToolButton;
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setIcon(editingSvgIcon(QString::fromLatin1(all[i].svg)));
        button->setIconSize(QSize(24, 24));
        button->setText(all[i].label);
        button->setAutoRaise(true);
        connect(button, &QToolButton::clicked, this, [this, i] { chooseShape(i); });
        shapeLayout->addWidget(button);
    }
    shapeLayout->addStretch(1);
    editorColumn->addWidget(shapeRow);
    stack_->addWidget(editorPage_);

    buildEditor();
    refresh();
}

// Puts a new crop widget in place of the current one and resets the preview and circle state to
// match. It does not call refresh; the callers do that next.
void ImageCropperScreen::buildEditor() {
    // Without bytes there is no editor, crop_ stays null and refresh keeps the progress page up.
    if (!bytes_) return;
    auto* grid = static_cast<QGridLayout*>(editorPage_->layout()->itemAt(0)->widget()->layout());
    if (crop_) {
        // The controller outlives the crop widgets, so it is released from the old one before the
        // new one receives it. The old widget is hidden at once because deleteLater removes it
        // only when control is back in the event loop.
        controller_.clearDelegate();
        crop_->hide();
        crop_->deleteLater();
    }
    crop_ = new Crop(
        *bytes_, [this](const QByteArray& png) { onCropped(png); }, &controller_, std::nullopt,
        [](double, EdgeAlignment) -> QWidget* { return new DotControl; });
    connect(crop_->editor(), &CropEditor::cropFailed, this,
            [this](const QString& error) { onCropFailed(error); });
    grid->addWidget(crop_, 0, 0);
    // The crop widget was added after the chip and would otherwise cover it.
    chipBox_->raise();
    isPreviewing_ = false;
    isCircle_ = false;
    // The preview state was just reset by hand. Without the blocker, unchecking the chip would run
    // setPreviewing and a needless refresh.
    const QSignalBlocker block(chip_);
    chip_->setChecked(false);
}

void ImageCropperScreen::cut() {
    // Ignored while a cut is running, while one awaits confirmation, and as long as the editor has
    // no picture to cut.
    if (isProcessing_ || croppedData_ || !crop_ || !crop_->editor()->hasPicture()) return;
    // The flag is set before the controller is called, so a callback that arrives during the call
    // clears it last and the screen does not stay on the progress page.
    isProcessing_ = true;
    refresh();
    // A cut that cannot start must not leave the screen spinning with no way forward.
    try {
        if (isCircle_)
            controller_.cropCircle();
        else
            controller_.crop();
    } catch (const std::exception& error) {
        onCropFailed(QString::fromUtf8(error.what()));
    }
}

void ImageCropperScreen::onCropped(const QByteArray& png) {
    croppedData_ = png;
    isProcessing_ = false;
    refresh();
}

void ImageCropperScreen::onCropFailed(const QString& error) {
    // The user gets the editor back with the crop area as it was, and may try again.
    L::w(QStringLiteral("剪裁失败:") + error);
    isProcessing_ = false;
    toastBlur(TQModule::cropFailed());
    refresh();
}

// The new editor starts from the untouched source bytes, so the chosen shape and the preview are
// reset along with the cut.
void ImageCropperScreen::discard() {
    croppedData_.reset();
    buildEditor();
    refresh();
}

void ImageCropperScreen::confirm() {
    if (!croppedData_) return;
    const std::optional<ImageMeta> meta = ImageMeta::fromBytes(*croppedData_);
    if (meta && onSubmitted_) onSubmitted_(meta->image);
    // Closing waits for the next turn of the event loop, so the click that led here has returned
    // before the screen can go. The guarded pointer is null if the screen was destroyed by then.
    QPointer<ImageCropperScreen> self(this);
    QTimer::singleShot(0, this, [self] { DialogMixin::closeDialogIf(self); });
}

// Only the look of the editor changes: the opaque mask and hidden handles show what would remain,
// and nothing is cut.
void ImageCropperScreen::setPreviewing(bool previewing) {
    isPreviewing_ = previewing;
    if (crop_) {
        crop_->editor()->setMaskColor(previewing ? QColor(kPreviewMask) : kEditMask);
        crop_->editor()->setHandlesShown(!previewing);
    }
    refresh();
}

void ImageCropperScreen::chooseShape(int index) {
    const QList<Shape> all = shapes();
    // An index outside the list, or a screen without an editor, changes nothing.
    if (index < 0 || index >= all.size() || !crop_) return;
    controller_.setWithCircleUi(all[index].circle);
    controller_.setAspectRatio(all[index].ratio);
    // cut() reads this flag to choose between the round and the rectangular cut.
    isCircle_ = all[index].circle;
    refresh();
}

void ImageCropperScreen::refresh() {
    scissors_->setVisible(!croppedData_);
    confirm_->setVisible(croppedData_.has_value());
    undo_->setVisible(croppedData_.has_value());
    chip_->setText(isPreviewing_ ? TQModule::edit() : TQModule::preview());
    // Processing comes before the cut data, so a running cut shows the indicator.
    if (!bytes_ || isProcessing_) {
        stack_->setCurrentWidget(progressPage_);
    } else if (croppedData_) {
        QPixmap pixmap;
        pixmap.loadFromData(*croppedData_);
        // The space left after margins: a 1000 x 800 screen gives 968 x 680, so a 2000 x 1000 cut
        // is shown at 968 x 484. A screen without a size yet uses 600 x 400. Smaller cuts are not
        // enlarged, and croppedData_ keeps its full size.
        const QSize room = size().isEmpty() ? QSize(600, 400) : size() - QSize(32, 120);
        if (pixmap.width() > room.width() || pixmap.height() > room.height())
            pixmap = pixmap.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        resultPage_->setPixmap(pixmap);
        stack_->setCurrentWidget(resultPage_);
    } else {
        stack_->setCurrentWidget(editorPage_);
    }
    emit stateChanged();
}

}  // namespace kx
