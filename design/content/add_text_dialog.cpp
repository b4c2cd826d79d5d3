/*
 * Lays out a sheet with a title row, the kind segments, a text field and chips of earlier texts,
 * and reports the confirmed text with its kind to a callback. The constructor creates the holders
 * once; buildSegments and buildChips fill them, and do so again after a change of kind or a
 * cleared entry. The field's text lives in the shared TextFieldConfig, which both the input widget
 * and the chips work on. Canvas keyboard editing is switched off from construction until
 * destruction.
 */
#include "design/content/add_text_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "canvas/core/canvas_delegate.h"
#include "canvas/manager/canvas_element_manager.h"
#include "design/content/content_views.h"
#include "foundation/store/qvs_ex.h"
#include "ui_kit/dialog/dialog_buttons.h"
#include "ui_kit/dialog/dialog_page_route.h"
#include "ui_kit/dialog/show_widget_dialog.h"
#include "ui_kit/input/single_input_widget.h"
#include "ui_kit/input/text_field_config.h"
#include "ui_kit/l10n/tq_module.h"
#include "ui_kit/layout/clear_layout.h"
#include "ui_kit/layout/flow_layout.h"
#include "ui_kit/tile/tile_mixin.h"
#include "ui_kit/widget_ex/tap_area.h"
#include "ui_kit/widget_ex/view_helpers.h"

namespace kx {

namespace {

const QString historyKey() {
    return QString::fromLatin1(AddTextDialog::kHistoryKey);
}

QWidget* clearIcon(std::function<void()> onTap) {
    auto* label = new QLabel(QStringLiteral("✕"));
    label->setAlignment(Qt::AlignCenter);
    label->setFixedSize(20, 20);
    label->setStyleSheet(QStringLiteral("QLabel { color: #666666; font-size: 11px; border-radius: 10px; }"));
    return tapArea(label, std::move(onTap));
}

}  // namespace

AddTextDialog::AddTextDialog(CanvasDelegate& canvasDelegate, std::optional<int> kind,
                             std::optional<QString> text, ResultCallback onResult, QWidget* parent)
    : QWidget(parent), canvasDelegate_(&canvasDelegate), onResult_(std::move(onResult)) {
    // Any given kind, plain text included, turns on edit mode. This has to come before the title
    // and the segments are built, since both read forceType_.
    if (kind) {
        kind_ = *kind;
        forceType_ = true;
    }
    TextFieldConfig::Options options;
    options.focusNode = std::make_shared<FocusNode>();
    options.onChanged = [this](const QString& changed) { onTextChanged(changed); };
    textFieldConfig_ = std::make_shared<TextFieldConfig>(text.value_or(QString()), std::move(options));
    // The canvas's Delete and arrow keys would act behind the dialog while one types.
    canvasDelegate.enableKeyboardEdit = false;

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(8);
    titleRow_ = DialogMixin::buildDialogIconTitle(
        false, [this] { confirm(); }, forceType_ ? TQModule::edit() : TQModule::add());
    column->addWidget(titleRow_);
    column->addWidget(ttb());

    segmentRow_ = new QWidget;
    auto* segmentLayout = new QHBoxLayout(segmentRow_);
    segmentLayout->setContentsMargins(12, 0, 12, 0);
    segmentLayout->setSpacing(8);
    column->addWidget(segmentRow_);

    SingleInputOptions inputOptions;
    inputOptions.hintText = TQModule::inputHint();
    inputOptions.maxLines = 6;
    inputOptions.maxLength = 100;
    inputOptions.keyboardType = TextInputType::multiline;
    inputOptions.borderType = InputBorderType::outline;
    input_ = new SingleInputWidget(textFieldConfig_, inputOptions);
    auto* inputRow = new QWidget;
    auto* inputLayout = new QHBoxLayout(inputRow);
    inputLayout->setContentsMargins(12, 0, 12, 0);
    inputLayout->addWidget(input_);
    column->addWidget(inputRow);

    chipHolder_ = new QWidget;
    FlowSettings flow;
    flow.padding = QMarginsF(12, 0, 12, 0);
    flow.childGap = 6;
    // The layout is installed on chipHolder_ through its parent argument; buildChips fetches it
    // from there again.
    new FlowLayout(flow, chipHolder_);
    column->addWidget(chipHolder_);

    placeCentredSheet(this, content, {.dragHandle = true, .topRadius = 12});

    // Both calls need the holders and their layouts from above, so they come after the whole
    // column is set up.
    buildSegments();
    buildChips();
    textFieldConfig_->focusNode->requestFocus();
}

void AddTextDialog::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show moves the focus; on a later show it stays where the user left it.
    if (fieldFocused_) return;
    fieldFocused_ = true;
    // Focus given before the dialog joins the window is dropped by the move into it.
    if (QWidget* field = input_->editor()) field->setFocus(Qt::OtherFocusReason);
}

AddTextDialog::~AddTextDialog() {
    // The guarded pointer is null when the canvas delegate was destroyed before the dialog.
    if (canvasDelegate_) canvasDelegate_->enableKeyboardEdit = true;
}

DialogPageRoute* AddTextDialog::show(QWidget* context, CanvasDelegate& canvasDelegate,
                                     std::optional<int> kind, std::optional<QString> text,
                                     ResultCallback onResult) {
    auto* dialog = new AddTextDialog(canvasDelegate, kind, std::move(text), std::move(onResult));
    return DialogExtension::showWidgetDialog(context, dialog);
}

QString AddTextDialog::text() const {
    return textFieldConfig_->text();
}

QWidget* AddTextDialog::confirmButton() const {
    // Looked up by type within the title row, so it is null when the row holds no such button;
    // callers have to check.
    return titleRow_->findChild<ConfirmButton*>();
}

QWidget* AddTextDialog::editor() const {
    return input_->editor();
}

void AddTextDialog::confirm() {
    const QString value = text();
    // An empty text is kept out of the history, yet the callback below still receives it. The kind
    // is read at this moment, so the last segment chosen counts.
    if (!value.isEmpty()) qvsPutList(historyKey(), value);
    if (onResult_) onResult_({{QStringLiteral("text"), value}, {QStringLiteral("mtype"), kind_}});
}

void AddTextDialog::onTextChanged(const QString& changed) {
    if (QWidget* button = confirmButton()) button->setEnabled(!changed.isEmpty());
}

void AddTextDialog::setKind(int kind) {
    // Choosing the current kind again changes nothing and saves the rebuild. In edit mode the kind
    // stays as it was given.
    if (forceType_ || kind == kind_) return;
    kind_ = kind;
    buildSegments();
}

void AddTextDialog::buildSegments() {
    clearLayout(segmentRow_->layout());
    // The list holds plain pointers to the widgets just cleared from the layout, so it is emptied
    // together with it and refilled in the order of kinds.
    segments_.clear();
    const std::pair<int, QString> kinds[] = {
        {ElementKind::text, TQModule::textString()},
        {ElementKind::qrCode, TQModule::dataTypeQRCode()},
        {ElementKind::barcode, TQModule::dataTypeBarcode()},
    };
    const QColor accent(0xFF785900u);
    for (const auto& [value, title] : kinds) {
        const bool selected = value == kind_;
        // In edit mode the kind is fixed: the chosen segment shows greyed, none reacts.
        QWidget* face =
            forceType_ && selected
                ? TileMixin::buildSegmentTextWidget(false, true, accent, {Qt::white, 14}, title)
                : TileMixin::buildSegmentTextWidget(true, selected, accent, {Qt::white, 14}, title);
        // Copied for the tap handler, which runs long after this loop and its array are gone.
        const int chosen = value;
        QWidget* segment = forceType_ ? face : tapArea(face, [this, chosen] { setKind(chosen); });
        segmentRow_->layout()->addWidget(segment);
        segments_.append(segment);
    }
}

// Reads the history back from the store on every call, so the stored list alone decides which
// chips appear and in what order.
void AddTextDialog::buildChips() {
    clearLayout(chipHolder_->layout());
    chips_.clear();
    // The cast is unchecked: the holder must keep the FlowLayout given to it in the constructor.
    auto* flow = static_cast<FlowLayout*>(chipHolder_->layout());
    for (const QString& entry : qvsGetList(historyKey())) {
        auto* label = new QLabel;
        // Typed texts are shown as typed, never read as markup.
        label->setTextFormat(Qt::PlainText);
        label->setMaximumWidth(120);
        // Line breaks and runs of spaces become single spaces to fit the chip on one line, then
        // the text is cut to the label's maximum width. A text "a", line break, "b" shows as "a
        // b".
        label->setText(label->fontMetrics().elidedText(entry.simplified(), Qt::ElideRight, 120));
        const QString value = entry;
        // A tap puts the whole stored text into the field, not the shortened label, and leaves
        // confirming to the user.
        auto* chip = tapArea(label, [this, value] { textFieldConfig_->updateValue(value); });
        QWidget* clear = clearIcon([this, value] {
            // The entry must leave the store first, because buildChips reads the list from there
            // again.
            qvsDeleteList(historyKey(), value);
            buildChips();
        });
        auto* box = new QWidget(chipHolder_);
        // The style sheet selects by this name, so the background and rounded corners apply to the
        // box and not to the labels inside it.
        box->setObjectName(QStringLiteral("historyChip"));
        box->setStyleSheet(QStringLiteral("#historyChip { background: #EFE7DC; border-radius: 12px; }"));
        box->setAttribute(Qt::WA_StyledBackground);
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(10, 2, 4, 2);
        row->setSpacing(2);
        row->addWidget(chip);
        row->addWidget(clear);
        flow->addWidget(box);
        chips_.append({chip, clear, entry});
    }
    // A hidden holder takes no room in the column, so an empty history leaves no gap. The call
    // after it tells the surrounding layout that the height may have changed.
    chipHolder_->setVisible(!chips_.isEmpty());
    chipHolder_->updateGeometry();
}

}  // namespace kx
