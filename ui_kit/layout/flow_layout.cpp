/*
 * Adapts computeFlow to Qt's layout protocol. Size hint, height for width and the final placement
 * all go through compute, which wraps each item in a measuring function, so they follow the same
 * rules and differ only in the constraints they pass. setGeometry applies the result and remembers
 * the content width, which later calls to compute use. The layout owns its items, while the
 * widgets belong to their parent widget.
 */
#include "ui_kit/layout/flow_layout.h"

#include <QWidget>
#include <cmath>

namespace kx {

FlowLayout::FlowLayout(FlowSettings settings, QWidget* parent)
    : QLayout(parent), settings_(std::move(settings)) {
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    for (Entry& e : items_) delete e.item;
}

void FlowLayout::addWidget(QWidget* widget, FlowLayoutData data) {
    addChildWidget(widget);
    items_.push_back({new QWidgetItem(widget), data});
    invalidate();
}

void FlowLayout::setSettings(FlowSettings settings) {
    settings_ = std::move(settings);
    invalidate();
}

void FlowLayout::addItem(QLayoutItem* item) {
    // Items that arrive this way carry default data: no weight, no constraints of their own, not
    // stacked.
    items_.push_back({item, {}});
}

QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < count() ? items_[index].item : nullptr;
}

// The caller owns the returned item. Its data goes with the entry, so the remaining items keep
// theirs.
QLayoutItem* FlowLayout::takeAt(int index) {
    if (index < 0 || index >= count()) return nullptr;
    QLayoutItem* item = items_[index].item;
    items_.erase(items_.begin() + index);
    return item;
}

FlowResult FlowLayout::compute(const BoxConstraints& parent) const {
    std::vector<FlowChild> children;
    for (const Entry& e : items_) {
        QLayoutItem* item = e.item;
        // The function holds a bare item pointer, which is enough because it is used only during
        // the computeFlow call below.
        children.push_back({e.data, [item](const BoxConstraints& c) {
                                const QSize hint = item->sizeHint();
                                const double w =
                                    c.hasTightWidth() ? c.maxWidth : c.constrainWidth(hint.width());
                                // Wrapping content is asked for its height at the width it will
                                // get, cut to whole pixels: 67.375 asks for 67.
                                const double h =
                                    item->hasHeightForWidth() ? item->heightForWidth(int(w)) : hint.height();
                                return QSizeF(w, c.constrainHeight(h));
                            }});
    }
    return computeFlow(settings_, children, parent, lastContentWidth_);
}

QSize FlowLayout::sizeHint() const {
    return compute(BoxConstraints{}).size.toSize().expandedTo(QSize(0, 0));
}

QSize FlowLayout::minimumSize() const {
    // A zero minimum lets the parent make the flow smaller than its size hint.
    return QSize(0, 0);
}

int FlowLayout::heightForWidth(int width) const {
    // Rounded up so that a fractional height does not cut into the last line.
    return int(std::ceil(compute(BoxConstraints::tightForWidth(width)).size.height()));
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const FlowResult r = compute(BoxConstraints::tight(rect.size()));
    // With an unbounded parent this can become the reference width, so a size hint taken after a
    // layout may differ from one taken before.
    lastContentWidth_ = r.contentSize.width();
    for (size_t i = 0; i < items_.size(); ++i) {
        // Offsets are relative to the flow and already include its padding.
        const QRect place = QRectF(rect.topLeft() + r.offsets[i], r.sizes[i]).toRect();
        // The flow has decided the size; a widget's own size policy must not shrink it again.
        if (QWidget* w = items_[i].item->widget())
            w->setGeometry(place);
        else
            items_[i].item->setGeometry(place);
    }
}

FlowLayout* flowLayout(const QList<QWidget*>& widgets, LayoutBoxConstraints selfConstraints,
                       FlowSettings extra) {
    QList<QWidget*> present;
    for (QWidget* w : widgets)
        if (w) present << w;
    if (present.isEmpty()) return nullptr;
    extra.selfConstraints = selfConstraints;
    // These assignments override whatever the caller put in extra. Padding, equalWidthRange and
    // the two per-axis gaps still count, so spacing must come through childHorizontalGap and
    // childVerticalGap.
    extra.childGap = 0;
    extra.childConstraints.reset();
    extra.lineMaxChildCount.reset();
    extra.mainAxisAlignment = FlowMainAxisAlignment::center;
    // Created without a parent, so it is the caller's to install or delete.
    auto* layout = new FlowLayout(extra);
    for (QWidget* w : present) layout->addWidget(w, FlowLayoutData{});
    return layout;
}

}  // namespace kx
