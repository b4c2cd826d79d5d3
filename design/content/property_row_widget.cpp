#include "design/content/property_row_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <algorithm>

#include "canvas/core/canvas_delegate.h"
#include "canvas/core/canvas_listener.h"
#include "design/content/content_views.h"
#include "design/content/property_values.h"
#include "design/controls/canvas_icon_widget.h"
#include "design/controls/canvas_number_input_widget.h"
#include "project/element/kx_element_mixin.h"
#include "ui_kit/dialog/dialog_host.h"
#include "ui_kit/layout/clear_layout.h"

namespace kx {

PropertyRowWidget::PropertyRowWidget(CanvasDelegate& canvasDelegate, QWidget* parent)
    : QWidget(parent), canvasDelegate_(&canvasDelegate), live_(std::make_shared<bool>(true)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(2);
    listener_ = std::make_shared<CanvasListener>();
    QPointer<PropertyRowWidget> self(this);
    auto changed = [self] {
        if (self) self->scheduleRebuild();
    };
    listener_->onCanvasElementSelectChanged = [changed](const std::shared_ptr<ElementSelectComponent>&,
                                                        const ElementList&,
                                                        const ElementList&) { changed(); };
    listener_->onCanvasElementPropertyChanged = [changed](const ElementPtr&, const PropertyValue&,
                                                          const PropertyValue&, PropertyType) { changed(); };
    listener_->onCanvasElementListChanged = [changed](const ElementList&, const ElementList&,
                                                      const ElementList&, UndoType) { changed(); };
    listener_->onCanvasUnitChanged = [changed](const IUnit*, const IUnit*) { changed(); };
    canvasDelegate.addCanvasListener(listener_);
}

void PropertyRowWidget::changeRecord(const ElementPtr& element, bool parseOriginData,
                                     std::function<void(ElementBean&)> write) {
    auto* bound = dynamic_cast<KXElementMixin*>(element.get());
    if (!bound || !bound->elementBean()) return;
    bound->wrapChangeElementBeanAction(std::move(write), {.parseOriginData = parseOriginData});
}

PropertyRowWidget::~PropertyRowWidget() {
    *live_ = false;
    if (canvasDelegate_) canvasDelegate_->removeCanvasListener(listener_);
}

void PropertyRowWidget::scheduleRebuild() {
    if (rebuildPending_) return;
    rebuildPending_ = true;
    QTimer::singleShot(0, this, [this] {
        rebuildPending_ = false;
        rebuild();
    });
}

namespace {

// Where the keyboard is in a field about to be rebuilt, so the new field takes it over.
struct KeptFieldFocus {
    QString tooltip;
    int start = 0;
    int length = 0;
    int cursor = 0;
    bool whole = false;
};

QLineEdit* fieldLineEditor(const CanvasNumberInputWidget* field) {
    return qobject_cast<QLineEdit*>(field->editor());
}

std::optional<KeptFieldFocus> keptFieldFocus(const QWidget* row) {
    // The window's own focus widget: it is kept while another window is active, too.
    QWidget* focus = row->window()->focusWidget();
    if (!focus || !row->isAncestorOf(focus)) return std::nullopt;
    for (const CanvasNumberInputWidget* field : row->findChildren<CanvasNumberInputWidget*>()) {
        QLineEdit* editor = fieldLineEditor(field);
        if (!editor || editor != focus) continue;
        const int length = int(editor->selectedText().size());
        return KeptFieldFocus{field->toolTip(), length ? editor->selectionStart() : editor->cursorPosition(),
                              length, editor->cursorPosition(),
                              length > 0 && length == int(editor->text().size())};
    }
    return std::nullopt;
}

void takeOverFieldFocus(QLineEdit* editor, const KeptFieldFocus& focus) {
    editor->setFocus(Qt::OtherFocusReason);
    const int size = int(editor->text().size());
    if (focus.whole) {
        // The value shown may have a new length; what was all of it stays all of it.
        editor->selectAll();
    } else if (focus.length > 0) {
        const int start = std::min(focus.start, size);
        const int end = std::min(focus.start + focus.length, size);
        // The cursor stays at the end it was at.
        if (focus.cursor <= focus.start)
            editor->setSelection(end, start - end);
        else
            editor->setSelection(start, end - start);
    } else {
        editor->setCursorPosition(std::min(focus.cursor, size));
    }
}

}  // namespace

void PropertyRowWidget::rebuild() {
    // First retire the old controls' actions: a field that loses its focus while it goes away
    // must not apply its text against the new geometry.
    *live_ = false;
    live_ = std::make_shared<bool>(true);
    // The keys typed next belong to the field the user is in. Parked on the row meanwhile, the
    // focus does not wander down the focus chain as the old fields go.
    const std::optional<KeptFieldFocus> kept = keptFieldFocus(this);
    if (kept) setFocus(Qt::OtherFocusReason);
    auto* row = static_cast<QHBoxLayout*>(layout());
    clearLayout(row);
    if (canvasDelegate_) {
        build(row);
        row->addStretch(1);
        showLayoutWidgets(this);
    }
    if (!kept) return;
    CanvasNumberInputWidget* again = canvasDelegate_ ? field(kept->tooltip) : nullptr;
    QLineEdit* editor = again ? fieldLineEditor(again) : nullptr;
    if (editor && editor->isEnabled()) {
        takeOverFieldFocus(editor, *kept);
        return;
    }
    // The field is gone or takes nothing now: the keys go back to the canvas.
    if (!DialogHost::giveFocusHome(this)) clearFocus();
}

CanvasIconWidget* PropertyRowWidget::button(const QString& tooltip) const {
    for (CanvasIconWidget* widget : findChildren<CanvasIconWidget*>())
        if (widget->toolTip() == tooltip && !widget->isHidden()) return widget;
    return nullptr;
}

CanvasNumberInputWidget* PropertyRowWidget::field(const QString& tooltip) const {
    for (CanvasNumberInputWidget* widget : findChildren<CanvasNumberInputWidget*>())
        if (widget->toolTip() == tooltip && !widget->isHidden()) return widget;
    return nullptr;
}

CanvasNumberInputWidget* PropertyRowWidget::numberField(FieldSpec spec) {
    CanvasNumberInputWidget::Config config;
    config.canvasDelegate = canvasDelegate_;
    config.enable = spec.enable;
    config.value = spec.value;
    config.minValue = spec.minValue;
    config.maxValue = spec.maxValue;
    config.aboveZero = spec.positive;
    config.formatter = spec.formatter;
    config.label = new QLabel(spec.label);
    config.tooltip = spec.tooltip;
    config.minHeight = 26;
    config.maxWidth = 100;
    config.suffix = spec.suffix;
    QString shown;
    if (spec.value) shown = spec.formatter ? spec.formatter(*spec.value) : numberText(*spec.value);
    std::shared_ptr<bool> live = live_;
    QPointer<PropertyRowWidget> self(this);
    config.onChanged = [self, live, shown, action = std::move(spec.onChanged)](double entered) {
        if (!*live || !action) return;
        if (PropertyValues::isShownValue(shown, entered)) return;
        *live = false;
        action(entered);
        if (self) self->scheduleRebuild();
    };
    return new CanvasNumberInputWidget(std::move(config));
}

CanvasIconWidget* PropertyRowWidget::iconButton(const QString& svgKey, const QString& text,
                                                std::function<void()> onTap, bool enable, bool selected) {
    QPointer<PropertyRowWidget> self(this);
    // Some actions (the ratio lock) change nothing the canvas announces; the row shows them anyway.
    return canvasIconButton(
        svgKey, text,
        [self, action = std::move(onTap)] {
            if (action) action();
            if (self) self->scheduleRebuild();
        },
        enable, selected);
}

}  // namespace kx
