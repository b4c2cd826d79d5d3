/*
 * Places one child inside a rectangle, either at its natural size or stretched to the box. The
 * free functions hold the arithmetic and need no widget; the layouts feed them the child's size.
 * WrapContentLayout::setGeometry asks the virtual place for a rectangle, so MatchParentLayout
 * changes the result by overriding place alone. Both share item_, which the layout owns and which
 * may be null.
 */
#include "ui_kit/layout/box_layouts.h"

#include <QStyle>
#include <QWidget>
#include <algorithm>

namespace kx {

namespace {
// With no centre, right or bottom flag the child stays at the box's top left. A child 40 wide,
// centred in a box at x 10 with width 100, gets x = 10 + 60 / 2 = 40.
QPoint aligned(const QRect& box, QSize child, Qt::Alignment a) {
    // Start and end read as left and right whatever the text direction.
    int x = box.x();
    if (a & Qt::AlignHCenter) x += (box.width() - child.width()) / 2;
    if (a & (Qt::AlignRight | Qt::AlignTrailing)) x += box.width() - child.width();
    int y = box.y();
    if (a & Qt::AlignVCenter) y += (box.height() - child.height()) / 2;
    if (a & Qt::AlignBottom) y += box.height() - child.height();
    return QPoint(x, y);
}
}  // namespace

QRect wrapContentPlacement(const QRect& box, QSize child, Qt::Alignment alignment,
                           std::optional<int> minHeight) {
    QSize size = child;
    if (size.width() > box.width() || size.height() > box.height()) {
        size.setWidth(std::clamp(size.width(), 0, std::max(0, box.width())));
        // Being too large in either direction runs both clamps, so minHeight can also raise a low
        // child: in a 100 x 50 box with minHeight 40, a 120 x 20 child becomes 100 x 40.
        size.setHeight(std::clamp(size.height(), std::min(minHeight.value_or(0), box.height()),
                                  std::max(0, box.height())));
    }
    return QRect(aligned(box, size, alignment), size);
}

QRect matchParentPlacement(const QRect& box, QSize child, bool matchHeight, Qt::Alignment alignment) {
    // Without matchHeight, a child 30 high in a 200 x 100 box becomes 200 x 30 and, centred,
    // starts 35 below the box's top.
    const QSize size(
        std::max(0, box.width()),
        matchHeight ? std::max(0, box.height()) : std::clamp(child.height(), 0, std::max(0, box.height())));
    return QRect(aligned(box, size, alignment), size);
}

WrapContentLayout::WrapContentLayout(QWidget* child, Qt::Alignment alignment, std::optional<int> minHeight,
                                     QWidget* parent)
    : QLayout(parent), alignment_(alignment), minHeight_(minHeight) {
    setContentsMargins(0, 0, 0, 0);
    if (child) {
        addChildWidget(child);
        item_ = new QWidgetItem(child);
    }
}

WrapContentLayout::~WrapContentLayout() {
    delete item_;
}

void WrapContentLayout::addItem(QLayoutItem* item) {
    // There is one slot, so a new item replaces the old one. Deleting a QWidgetItem leaves its
    // widget alive.
    delete item_;
    item_ = item;
}

QLayoutItem* WrapContentLayout::takeAt(int index) {
    if (index != 0) return nullptr;
    QLayoutItem* item = item_;
    item_ = nullptr;
    return item;
}

QSize WrapContentLayout::sizeHint() const {
    return item_ ? item_->sizeHint() : QSize(0, 0);
}

// Needs a non-null item_; setGeometry checks that before calling.
QRect WrapContentLayout::place(const QRect& rect) const {
    return wrapContentPlacement(rect, item_->sizeHint(), alignment_, minHeight_);
}

void WrapContentLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    if (!item_) return;
    const QRect r = place(rect);
    // Goes straight to the widget, so that QWidgetItem does not apply its own size and alignment
    // rules to the rectangle place chose.
    if (QWidget* w = item_->widget())
        w->setGeometry(r);
    else
        item_->setGeometry(r);
}

MatchParentLayout::MatchParentLayout(QWidget* child, bool matchHeight, QWidget* parent)
    : WrapContentLayout(child, Qt::AlignCenter, std::nullopt, parent), matchHeight_(matchHeight) {}

QRect MatchParentLayout::place(const QRect& rect) const {
    // The child will get the full width, so a wrapping child must report its height for that
    // width.
    const QSize hint = item_->hasHeightForWidth() ? QSize(rect.width(), item_->heightForWidth(rect.width()))
                                                  : item_->sizeHint();
    return matchParentPlacement(rect, hint, matchHeight_, alignment_);
}

}  // namespace kx
