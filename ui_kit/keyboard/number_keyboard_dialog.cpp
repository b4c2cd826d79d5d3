/*
 * Lays out an on-screen keypad under a row with the current value, and leaves the rules about the
 * number to the editor object it holds. A key tap goes through press to the editor, and refresh
 * then copies the editor's text and selection state into the labels. pressDone turns the editor's
 * answer into a refusal cue or a close, and close hands the result to the dialog route around this
 * widget.
 */
#include "ui_kit/keyboard/number_keyboard_dialog.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ui_kit/dialog/dialog_page_route.h"
#include "ui_kit/dialog/show_widget_dialog.h"
#include "ui_kit/l10n/intl_core.h"
#include "ui_kit/layout/flow_layout.h"
#include "ui_kit/view/state_decoration_widget.h"
#include "ui_kit/widget_ex/asset_svg_widget.h"
#include "ui_kit/widget_ex/tap_area.h"
#include "ui_kit/widget_ex/view_helpers.h"
#include "ui_kit/widget_ex/will_pop_scope.h"

namespace kx {

namespace {
const QColor kLabelColor(0xFF785900u);
// Shared by the done key and the highlight behind a selected entry.
const QColor kSelectColor(0xFFB0CFAAu);
const BoxDecoration kDecoration{QColor(0xFFE9E1D8u), 4, {}, 0};
const BoxDecoration kPressed{QColor(0x1F000000u), 4, {}, 0};

QLabel* keyLabel(const QString& text) {
    auto* label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral(
        "QLabel { color: #785900; font-size: 16px; font-weight: 700; background: transparent; }"));
    return label;
}
}  // namespace

std::function<void()>& NumberKeyboardDialog::refusedFeedback() {
    // One function serves every keypad in the process. It is returned by reference, so assigning
    // to the result replaces it for all of them, and an empty function silences the cue.
    static std::function<void()> feedback = [] { QApplication::beep(); };
    return feedback;
}

// config_ is declared before editor_ in the class, so it is already filled when the editor is
// built from it. Swapping the two declarations would make the editor read a member not yet
// constructed.
NumberKeyboardDialog::NumberKeyboardDialog(Config config, QWidget* parent)
    : QWidget(parent), config_(std::move(config)), editor_(config_.editor) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The stretch takes the spare height and pushes the value row and the keys to the bottom.
    column->addStretch(1);
    column->addWidget(btt());

    auto* row = new QWidget;
    row->setAutoFillBackground(true);
    QPalette pal = row->palette();
    pal.setColor(QPalette::Window, QColor(0xFFE9E1D8u));
    row->setPalette(pal);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(12, 12, 12, 12);
    auto* entryBox = new QWidget;
    // The hint lies under the entry; both hug their text so the highlight covers the entry only.
    auto* stack = new QGridLayout(entryBox);
    stack->setContentsMargins(0, 0, 0, 0);
    hint_ = new QLabel(config_.hintText.value_or(QString()));
    hint_->setStyleSheet(QStringLiteral("QLabel { color: #9E9E9E; font-size: 20px; }"));
    entry_ = new QLabel;
    stack->addWidget(hint_, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
    stack->addWidget(entry_, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
    rowLayout->addWidget(entryBox, 1);
    range_ = new QLabel;
    range_->setStyleSheet(QStringLiteral("QLabel { color: #9E9E9E; font-size: 14px; }"));
    if (const auto range = editor_.rangeText()) range_->setText(IntlCore::validRange() + *range);
    range_->setVisible(editor_.rangeText().has_value());
    rowLayout->addWidget(range_);
    auto* tapRow = new TapArea(row);
    connect(tapRow, &TapArea::tapped, this, [this] { tapValueRow(); });
    column->addWidget(tapRow);
    column->addWidget(buildKeypad());
    // The flag is copied into the lambda, so the answer does not depend on the dialog's members.
    WidgetEx::willPop(this, [enable = config_.enablePop] { return enable; });
    // Shows the editor's starting value; it needs entry_ and hint_, so it follows their creation.
    refresh();
}

QWidget* NumberKeyboardDialog::createNumberButton(const QString& label, NumberKeyboardType kind,
                                                  QWidget* content) {
    // Content replaces only what the key shows. The label still goes to the editor on a tap, and
    // for backspace it is empty, so there the kind alone tells what was pressed.
    auto* key = new StateDecorationWidget(content ? content : keyLabel(label), kDecoration, true, kPressed);
    connect(key, &StateDecorationWidget::tapped, this, [this, label, kind] { press(label, kind); });
    return key;
}

QWidget* NumberKeyboardDialog::buildKeypad() {
    FlowSettings s;
    s.padding = QMarginsF(6, 6, 6, 6);
    s.childGap = 6;
    s.selfConstraints.widthType = ConstraintsType::matchParent;
    s.selfConstraints.heightType = ConstraintsType::wrapContent;
    s.childConstraints = BoxConstraints{0, kInfinity, 40, kInfinity};
    s.equalWidthRange = QString();
    s.lineMaxChildCount = 4;
    auto* pad = new QWidget;
    pad->setAutoFillBackground(true);
    QPalette pal = pad->palette();
    pal.setColor(QPalette::Window, QColor(0xFFF7EFE7u));
    pad->setPalette(pal);
    auto* flow = new FlowLayout(s, pad);
    const auto add = [&](const QString& name, QWidget* w, FlowLayoutData data = {}) {
        // Names must be unique: a second key under the same name would replace the first in key(),
        // though both would be on the pad.
        keys_.insert(name, w);
        flow->addWidget(w, data);
    };
    const auto digit = [&](const QString& d) { add(d, createNumberButton(d, NumberKeyboardType::number)); };
    const auto empty = [&] {
        auto* cell = new QLabel;
        // The blank cells only fill places in the flow and let the mouse through.
        cell->setAttribute(Qt::WA_TransparentForMouseEvents);
        flow->addWidget(cell, FlowLayoutData{});
    };
    const auto icon = [](const QString& key) {
        return loadAssetSvgWidget(key, {}, kLabelColor, Qt::KeepAspectRatio, 24, 24);
    };
    const auto centred = [](QWidget* w) {
        // The box can stretch with its key while the icon stays 24 by 24 in the middle.
        auto* box = new QWidget;
        auto* l = new QHBoxLayout(box);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(w, 0, Qt::AlignCenter);
        return box;
    };

    // The order of these calls is the order in the flow, four to a line, so moving a call moves
    // the key.
    digit("1"), digit("2"), digit("3");
    add("backspace", createNumberButton(QString(), NumberKeyboardType::backspace,
                                        centred(icon(QStringLiteral("keyboard_backspace.svg")))));
    digit("4"), digit("5"), digit("6");
    // Built without createNumberButton because it has its own colour and reports to pressDone, not
    // to press.
    auto* done = new StateDecorationWidget(keyLabel(IntlCore::done()), BoxDecoration{kSelectColor, 4, {}, 0},
                                           true, kPressed);
    connect(done, &StateDecorationWidget::tapped, this, [this] { pressDone(); });
    // 132 is three rows of 40 plus the two gaps of 6 between them, and the weight of 0.25 is one
    // column of four. Change it together with the row height or the gap.
    add("done", done,
        FlowLayoutData{.constraints = BoxConstraints{0, kInfinity, 132, kInfinity},
                       .weight = 0.25,
                       .excludeGapCount = 0,
                       .stack = true});
    // Done is stacked rather than placed in line, so this blank takes the fourth place after 4, 5
    // and 6; the next one does so after 7, 8 and 9.
    empty();
    digit("7"), digit("8"), digit("9");
    empty();
    // Zero keeps a normal cell for NumType::d or when there is a sign key. Otherwise it takes half
    // the width, two columns of four.
    const bool plainZero = config_.editor.numType == NumType::d || editor_.isSupportNegative();
    add("0", createNumberButton("0", NumberKeyboardType::number),
        plainZero ? FlowLayoutData{}
                  : FlowLayoutData{.constraints = {}, .weight = 0.5, .excludeGapCount = 2, .stack = false});
    // The decimal, sign and pack-up keys exist only when the editor asks for them, so key() can
    // answer null for these names.
    if (editor_.isSupportDecimal()) add(".", createNumberButton(".", NumberKeyboardType::decimal));
    if (editor_.isSupportNegative()) add("±", createNumberButton("±", NumberKeyboardType::sign));
    if (editor_.isShowPackUp()) {
        auto* packUp = new StateDecorationWidget(centred(icon(QStringLiteral("keyboard_pack_up.svg"))),
                                                 kDecoration, true, kPressed);
        connect(packUp, &StateDecorationWidget::tapped, this, [this] { pressPackUp(); });
        add("packUp", packUp);
    }
    // The blanks and keys added after done would otherwise lie above it and cover part of it.
    done->raise();
    return pad;
}

QWidget* NumberKeyboardDialog::key(const QString& name) const {
    return keys_.value(name);
}

void NumberKeyboardDialog::press(const QString& label, NumberKeyboardType kind) {
    // When the editor answers false, the labels are left as they are.
    if (editor_.input(label, kind)) refresh();
}

void NumberKeyboardDialog::pressDone() {
    const auto result = editor_.done();
    switch (result.done) {
        case NumberKeyboardEditor::Done::refused:
            // The first call fetches the function and the second runs it; the check matters
            // because calling an empty std::function throws.
            if (refusedFeedback()) refusedFeedback()();
            // The keypad stays open, so the labels are brought in line with whatever the editor
            // holds after done().
            refresh();
            break;
        case NumberKeyboardEditor::Done::closeWithValue:
            close(result.value);
            break;
        case NumberKeyboardEditor::Done::closeEmpty:
            close(QVariant());
            break;
    }
}

void NumberKeyboardDialog::pressPackUp() {
    // Closes without asking the editor, so a number already entered is dropped.
    close(QVariant());
}

void NumberKeyboardDialog::tapValueRow() {
    editor_.toggleSelectAll();
    refresh();
}

void NumberKeyboardDialog::close(const QVariant& result) {
    // Without a route around the keypad there is nothing to close, and the result goes nowhere.
    if (auto* route = DialogPageRoute::of(this)) route->complete(result);
}

void NumberKeyboardDialog::refresh() {
    entry_->setText(editor_.numberValue());
    // The highlight needs both a selection and some text, while the hint shows only without text,
    // so the two do not appear together. name() gives the colour as "#b0cfaa", a form the style
    // sheet accepts.
    entry_->setStyleSheet(
        QStringLiteral("QLabel { color: #785900; font-size: 22px; font-weight: 700; background: %1; }")
            .arg(editor_.isSelectAll() && !editor_.numberValue().isEmpty() ? kSelectColor.name()
                                                                           : QStringLiteral("transparent")));
    hint_->setVisible(editor_.numberValue().isEmpty());
}

DialogPageRoute* NumberKeyboardDialog::show(QWidget* context, Config config,
                                            std::function<void(const QVariant&)> onResult,
                                            std::optional<TranslationType> type, bool barrierDismissible) {
    // The keypad is made before the context is checked. With a null context showWidgetDialog
    // deletes it, passes onResult an invalid value and returns null. An unset type leaves the
    // transition to the view.
    return DialogExtension::showWidgetDialog(context, new NumberKeyboardDialog(std::move(config)),
                                             {.barrierDismissible = barrierDismissible, .type = type},
                                             std::move(onResult));
}

}  // namespace kx
