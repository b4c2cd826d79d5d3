/*
 * Draws one bordered text field over a shared configuration and keeps the editor, the controller
 * and lastText_ in step. Typing, the clear button and the configuration's hook all run through
 * handleChange, which formats, truncates, stores and then reports the text. A change made on the
 * controller goes the other way, into the editor, without calling onChanged. Focus travels both
 * ways between the editor and the focus node, and refresh then updates the clear button and the
 * border.
 */
#include "ui_kit/input/single_input_widget.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QToolButton>
#include <algorithm>

#include "foundation/store/debug_keys.h"

namespace kx {

namespace {
const QColor kNormal(0xFF7F7667u);
const QColor kFocused(0xFF785900u);
const QColor kDisabled(0, 0, 0, 66);

// Painted at 36 pixels, twice the 18 the button shows; the 2-pixel inset leaves a disc 32 across.
QIcon cancelIcon() {
    QPixmap pm(36, 36);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kFocused);
    p.drawEllipse(QRectF(0, 0, 36, 36).adjusted(2, 2, -2, -2));
    p.setPen(QPen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(12, 12), QPointF(24, 24));
    p.drawLine(QPointF(24, 12), QPointF(12, 24));
    return QIcon(pm);
}
}  // namespace

QString toString(InputBorderType type) {
    return type == InputBorderType::underline ? QStringLiteral("InputBorderType.underline")
                                              : QStringLiteral("InputBorderType.outline");
}

SingleInputWidget::SingleInputWidget(std::shared_ptr<TextFieldConfig> config, SingleInputOptions options,
                                     QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(options_.contentPadding);
    row->setSpacing(0);
    const QString style =
        QStringLiteral(
            "background: transparent; border: none; color: #333333; selection-background-color: #785900; "
            "font-size: %1px;")
            .arg(options_.fontSize.value_or(14));
    // Zero or a negative maxLines also gives the one-line editor. Exactly one of line_ and multi_
    // is set from here on, and the other methods branch on which it is.
    if (options_.maxLines <= 1) {
        line_ = new QLineEdit;
        line_->setFrame(false);
        line_->setAlignment(options_.textAlign);
        line_->setStyleSheet(QStringLiteral("QLineEdit { %1 }").arg(style));
        if (options_.maxLength) line_->setMaxLength(*options_.maxLength);
        // textEdited fires for user edits only, so setText from setEditorText does not come back
        // here. The multi-line editor has no such signal: its textChanged also fires for changes
        // made in code, which is why it checks applying_.
        connect(line_, &QLineEdit::textEdited, this, [this](const QString& t) { handleChange(t); });
        connect(line_, &QLineEdit::returnPressed, this, [this] {
            // The field keeps the focus after a submit.
            if (config_ && config_->onSubmitted) config_->onSubmitted(editorText());
        });
        row->addWidget(line_, 1);
    } else {
        multi_ = new QPlainTextEdit;
        multi_->setFrameShape(QFrame::NoFrame);
        multi_->setStyleSheet(QStringLiteral("QPlainTextEdit { %1 }").arg(style));
        const int lineHeight = multi_->fontMetrics().lineSpacing();
        // The height is fixed and longer text scrolls inside: a line spacing of 17 with maxLines 3
        // gives 17 * 3 + 8 = 59 pixels.
        multi_->setFixedHeight(lineHeight * options_.maxLines + 8);
        connect(multi_, &QPlainTextEdit::textChanged, this, [this] {
            if (!applying_) handleChange(multi_->toPlainText());
        });
        row->addWidget(multi_, 1);
    }
    // Focus events go to the inner editor, not to this widget, so they have to be watched from
    // outside.
    editor()->installEventFilter(this);

    clear_ = new QToolButton;
    clear_->setIcon(cancelIcon());
    clear_->setIconSize(QSize(18, 18));
    clear_->setMinimumSize(36, 36);
    clear_->setAutoRaise(true);
    // Taking the focus on a click would unfocus the editor, and refresh would then hide the button
    // in the middle of its own click.
    clear_->setFocusPolicy(Qt::NoFocus);
    clear_->setCursor(Qt::ArrowCursor);
    // Clearing counts as an edit: the formatters run on the empty text and onChanged is called.
    connect(clear_, &QToolButton::clicked, this, [this] { updateFieldValue(QString()); });
    row->addWidget(clear_);
    if (options_.suffixText) {
        suffix_ = new QLabel(*options_.suffixText);
        suffix_->setMinimumSize(36, 36);
        suffix_->setAlignment(Qt::AlignCenter);
        row->addWidget(suffix_);
    }
    // This comes last because it writes to the editor and to clear_, which must exist by then.
    setConfig(std::move(config));
}

SingleInputWidget::~SingleInputWidget() {
    // The configuration is shared and may live on. Its hook captures this widget and, unlike the
    // signal connections, would not go away with it.
    detach();
}

QWidget* SingleInputWidget::editor() const {
    return line_ ? static_cast<QWidget*>(line_) : multi_;
}

TextInputType SingleInputWidget::keyboardType() const {
    if (options_.keyboardType) return *options_.keyboardType;
    return options_.maxLines <= 1 ? TextInputType::text : TextInputType::multiline;
}

QString SingleInputWidget::hintText() const {
    // The widget's own hint wins over the configuration's, even when it is an empty string.
    if (options_.hintText) return *options_.hintText;
    return config_ && config_->hintText ? *config_->hintText : QString();
}

QString SingleInputWidget::editorText() const {
    return line_ ? line_->text() : multi_->toPlainText();
}

void SingleInputWidget::setEditorText(const QString& text) {
    // Setting equal text again would move the cursor to the end and drop the undo history in the
    // middle of typing.
    if (editorText() == text) return;
    applying_ = true;
    if (line_) {
        line_->setText(text);
    } else {
        multi_->setPlainText(text);
        // As a line edit does: what is typed next follows the text it was given.
        multi_->moveCursor(QTextCursor::End);
    }
    applying_ = false;
}

void SingleInputWidget::attach() {
    if (!config_) return;
    config_->valueUpdateHook = [this](const QString& text) { updateFieldValue(text); };
    focusConnection_ = connect(config_->focusNode.get(), &FocusNode::focusChanged, this, [this](bool focus) {
        // The hasFocus checks end the loop: when the editor gains focus by itself, eventFilter
        // sets the node, and the node's signal arrives here with nothing left to do.
        if (focus && !editor()->hasFocus()) editor()->setFocus(Qt::OtherFocusReason);
        if (!focus && editor()->hasFocus()) editor()->clearFocus();
        refresh();
    });
    controllerConnection_ = connect(config_->controller.get(), &TextEditingController::textChanged, this,
                                    [this](const QString& text) {
                                        // The formatters compare the next edit with this text, so
                                        // it must follow the controller too.
                                        lastText_ = text;
                                        setEditorText(text);
                                        refresh();
                                    });
}

void SingleInputWidget::detach() {
    if (!config_) return;
    config_->valueUpdateHook = nullptr;
    disconnect(focusConnection_);
    disconnect(controllerConnection_);
}

void SingleInputWidget::setConfig(std::shared_ptr<TextFieldConfig> config) {
    // The old configuration must be let go while config_ still points to it, or its hook would
    // keep calling this widget. A null new one is allowed: the field then starts empty, and edits
    // are not stored in a controller.
    detach();
    config_ = std::move(config);
    attach();
    lastText_ = config_ ? config_->text() : QString();
    setEditorText(lastText_);
    if (line_)
        line_->setPlaceholderText(hintText());
    else
        multi_->setPlaceholderText(hintText());
    // The node may have been given the focus before this field was listening, so its state is read
    // once here.
    if (config_ && config_->focusNode->hasFocus()) editor()->setFocus(Qt::OtherFocusReason);
    refresh();
}

void SingleInputWidget::updateFieldValue(const QString& text) {
    // This does not trigger the editors' change handlers, so handleChange is called by hand and
    // runs once.
    setEditorText(text);
    handleChange(text);
}

void SingleInputWidget::handleChange(const QString& typed) {
    QString text = typed;
    // The formatters form a chain: each gets the previous one's output as the new text, but all
    // get the same lastText_ as the old.
    for (const auto& formatter : options_.inputFormatters)
        if (formatter) text = formatter(lastText_, text);
    // Needed even for the line edit, since a formatter may lengthen the text. With maxLength 4,
    // "12345" typed in the multi-line editor becomes "1234", which is written back and reported.
    if (options_.maxLength && text.size() > *options_.maxLength) text.truncate(*options_.maxLength);
    setEditorText(text);
    lastText_ = text;
    if (config_) {
        // The owner's controller follows without echoing back into the editor.
        QSignalBlocker block(config_->controller.get());
        config_->controller->setText(text);
    }
    // The blocker is gone by now and the controller holds the new text, so a callback that sets
    // the controller again does reach the editor.
    if (config_ && config_->onChanged) config_->onChanged(text);
    refresh();
    DebugKeys::notifyDebugInputValueChanged(text);
}

void SingleInputWidget::keepTextRoom(const QString& widestSample) {
    textRoomSample_ = widestSample;
    if (!line_) return;
    clear_->setMinimumSize(0, 0);
    if (suffix_) suffix_->setMinimumSize(0, 0);
    updateTextRoom();
}

void SingleInputWidget::updateTextRoom() {
    // Without a sample from keepTextRoom the minimum width is left alone.
    if (!line_ || !textRoomSample_) return;
    // The style sheet's font size lands at polish.
    line_->ensurePolished();
    const QFontMetrics fm(line_->font());
    const int text = std::max({fm.horizontalAdvance(*textRoomSample_), fm.horizontalAdvance(line_->text()),
                               fm.horizontalAdvance(line_->placeholderText())});
    // A line edit keeps 2 pixels on either side of its text; one more for the cursor.
    const QMargins margins = line_->textMargins();
    // The 5 is 2 + 2 + 1: a widest text of 60 pixels with no margins needs 65.
    line_->setMinimumWidth(text + 5 + margins.left() + margins.right());
}

bool SingleInputWidget::isClearButtonShown() const {
    // isHidden reads the button's own flag; isVisible would also be false while the window is not
    // shown.
    return !clear_->isHidden();
}

void SingleInputWidget::refresh() {
    const bool focused = config_ && config_->focusNode->hasFocus();
    clear_->setVisible(focused && !editorText().isEmpty());
    updateTextRoom();
    update();
}

InputBorder SingleInputWidget::currentBorder() const {
    // Disabled comes before focus and ignores both custom borders. A custom border otherwise
    // replaces the default whole, its type and radius included.
    if (!isEnabled()) return {options_.borderType, kDisabled, options_.radius};
    const bool focused = config_ && config_->focusNode->hasFocus();
    if (focused)
        return options_.focusedBorder.value_or(InputBorder{options_.borderType, kFocused, options_.radius});
    return options_.border.value_or(InputBorder{options_.borderType, kNormal, options_.radius});
}

bool SingleInputWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == editor() && config_) {
        if (event->type() == QEvent::FocusIn) config_->focusNode->setHasFocus(true);
        if (event->type() == QEvent::FocusOut) config_->focusNode->setHasFocus(false);
    }
    // The event is only observed; the editor still has to receive it to show its cursor.
    return QWidget::eventFilter(watched, event);
}

void SingleInputWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const InputBorder b = currentBorder();
    p.setPen(QPen(b.color, 1));
    p.setBrush(Qt::NoBrush);
    // The half pixel centres the 1-pixel pen on a pixel row: at height 40 the line runs at 39.5
    // and fills row 39.
    if (b.type == InputBorderType::outline)
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), b.radius, b.radius);
    else
        p.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
}

}  // namespace kx
