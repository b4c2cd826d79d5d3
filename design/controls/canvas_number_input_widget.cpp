#include "design/controls/canvas_number_input_widget.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <charconv>

#include "canvas/core/canvas_delegate.h"
#include "foundation/config/overlays.h"
#include "ui_kit/dialog/dialog_host.h"
#include "ui_kit/dialog/dialog_page_route.h"
#include "ui_kit/input/single_input_widget.h"
#include "ui_kit/input/text_field_config.h"
#include "ui_kit/l10n/tq_module.h"

namespace kx {

namespace {

// A box that is white while the field takes input and greyed while it does not.
class NumberBox : public QWidget {
public:
    NumberBox(bool enable, QWidget* parent = nullptr) : QWidget(parent), enable_(enable) {}

    // At least 60 wide, and never narrower than the field inside needs: a fixed minimum would
    // let a crowded row squeeze the number and its unit.
    QSize minimumSizeHint() const override { return QWidget::minimumSizeHint().expandedTo(QSize(60, 0)); }
    QSize sizeHint() const override { return QWidget::sizeHint().expandedTo(QSize(60, 0)); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(enable_ ? QColor(Qt::white) : QColor(0, 0, 0, 66));
        painter.drawRoundedRect(QRectF(rect()), 4, 4);
    }

private:
    bool enable_;
};

QString keepNumberCharacters(const QString&, const QString& typed) {
    QString kept;
    kept.reserve(typed.size());
    for (QChar c : typed)
        if ((c >= u'0' && c <= u'9') || c == u'.' || c == u'-') kept.append(c);
    return kept;
}

}  // namespace

QString numberText(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, int(result.ptr - buffer));
}

QString numberInputHint(std::optional<double> minValue, std::optional<double> maxValue,
                        const QString& tooltip) {
    if (minValue && maxValue)
        return QStringLiteral("[%1~%2]").arg(numberText(*minValue), numberText(*maxValue));
    if (minValue) return QStringLiteral("[%1~]").arg(numberText(*minValue));
    if (maxValue) return QStringLiteral("[~%1]").arg(numberText(*maxValue));
    return tooltip;
}

NumberInputCheck checkNumberInput(const QString& text, std::optional<double> minValue,
                                  std::optional<double> maxValue, bool aboveZero) {
    if (text.isEmpty()) return {};
    bool ok = false;
    // QString::toDouble reads the C locale whatever the system's is.
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value) || (maxValue && value > *maxValue) || (minValue && value < *minValue) ||
        (aboveZero && value <= 0))
        return {NumberInputCheck::Kind::refused, 0};
    return {NumberInputCheck::Kind::accepted, value};
}

CanvasNumberInputWidget::CanvasNumberInputWidget(Config config, QWidget* parent)
    : QWidget(parent), config_(std::move(config)) {
    setToolTip(config_.tooltip);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    if (config_.label) {
        QFont font = config_.label->font();
        font.setBold(true);
        config_.label->setFont(font);
        row->addWidget(config_.label);
    }

    auto* box = new NumberBox(config_.enable);
    box->setMinimumHeight(int(config_.minHeight));
    box->setMaximumHeight(std::max(40, int(config_.minHeight)));
    auto* boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(0, 0, 0, 0);

    TextFieldConfig::Options fieldOptions;
    fieldOptions.focusNode = std::make_shared<FocusNode>();
    fieldOptions.onSubmitted = [this](const QString& text) { check(text); };
    fieldConfig_ = std::make_shared<TextFieldConfig>(valueText(), std::move(fieldOptions));
    connect(fieldConfig_->focusNode.get(), &FocusNode::focusChanged, this,
            [this](bool focus) { onFocusChanged(focus); });

    SingleInputOptions options;
    options.hintText = hintText();
    options.suffixText = config_.suffix;
    options.keyboardType = TextInputType::numberDecimal;
    options.inputFormatters = {keepNumberCharacters};
    options.fontSize = 14;
    options.textAlign = Qt::AlignCenter;
    options.maxLength = 6;
    options.borderType = InputBorderType::underline;
    options.contentPadding = QMargins(2, 0, 2, 0);
    input_ = new SingleInputWidget(fieldConfig_, options);
    input_->setMaximumWidth(int(config_.maxWidth));
    // Room for the longest number the field takes (six characters): a row short of room scrolls
    // rather than showing ".35" of "28.35".
    input_->keepTextRoom(QString(options.maxLength.value_or(6), QLatin1Char('0')));
    input_->setEnabled(config_.enable);
    boxRow->addWidget(input_, 0, Qt::AlignCenter);
    row->addWidget(box);
    input_->editor()->installEventFilter(this);
}

CanvasNumberInputWidget::~CanvasNumberInputWidget() {
    // A field torn down while focused (its row rebuilt) must not leave the canvas's keys off.
    if (fieldConfig_ && fieldConfig_->focusNode->hasFocus() && config_.canvasDelegate)
        config_.canvasDelegate->enableKeyboardEdit = true;
}

QString CanvasNumberInputWidget::valueText() const {
    if (!config_.value) return {};
    return config_.formatter ? config_.formatter(*config_.value) : numberText(*config_.value);
}

QString CanvasNumberInputWidget::hintText() const {
    return numberInputHint(config_.minValue, config_.maxValue, config_.tooltip);
}

QString CanvasNumberInputWidget::text() const {
    return fieldConfig_->text();
}

QWidget* CanvasNumberInputWidget::editor() const {
    return input_->editor();
}

void CanvasNumberInputWidget::submit() {
    check(text());
}

void CanvasNumberInputWidget::onFocusChanged(bool focus) {
    if (config_.canvasDelegate) config_.canvasDelegate->enableKeyboardEdit = !focus;
    if (focus) {
        textAtFocus_ = text();
        return;
    }
    check(text());
}

bool CanvasNumberInputWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == input_->editor() && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        takeBack();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CanvasNumberInputWidget::takeBack() {
    // Put back first: the focus leaving then checks the text the field started with.
    fieldConfig_->updateValue(textAtFocus_);
    // In a dialog the keyboard stays with the dialog, so the next Escape closes it; handed to the
    // window's focus home behind the dialog, it would come straight back to this field.
    if (DialogPageRoute* route = DialogPageRoute::of(this)) {
        route->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (!DialogHost::giveFocusHome(this)) input_->editor()->clearFocus();
}

void CanvasNumberInputWidget::check(const QString& text) {
    // Leaving a field untouched must not write back a value the formatter rounded for display.
    if (text == valueText()) return;
    const NumberInputCheck result =
        checkNumberInput(text, config_.minValue, config_.maxValue, config_.aboveZero);
    switch (result.kind) {
        case NumberInputCheck::Kind::empty:
            return;
        case NumberInputCheck::Kind::refused:
            toastBlur(TQModule::notValid());
            fieldConfig_->updateValue(valueText());
            return;
        case NumberInputCheck::Kind::accepted:
            if (config_.onChanged) config_.onChanged(result.value);
            return;
    }
}

}  // namespace kx
