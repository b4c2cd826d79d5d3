#include "design/content/property_row_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>

#include "canvas/core/canvas_delegate.h"
#include "canvas/core/canvas_listener.h"
#include "design/content/content_views.h"
#include "design/content/property_values.h"
#include "design/controls/canvas_icon_widget.h"
#include "design/controls/canvas_number_input_widget.h"
#include "project/element/kx_element_mixin.h"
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

void PropertyRowWidget::rebuild() {
    // First retire the old controls' actions: a field that loses its focus while it goes away
    // must not apply its text against the new geometry.
    *live_ = false;
    live_ = std::make_shared<bool>(true);
    auto* row = static_cast<QHBoxLayout*>(layout());
    clearLayout(row);
    if (!canvasDelegate_) return;
    build(row);
    row->addStretch(1);
    showLayoutWidgets(this);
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
