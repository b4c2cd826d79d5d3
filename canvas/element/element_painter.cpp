/*
 * Holds one element's state, optional geometry and paint, and draws, changes, hit-tests, copies
 * and rasterizes it. Geometry changes edit a copy of the property and pass it to setPaintProperty,
 * which stores it and, when it differs from an earlier one, sends a notice through the canvas
 * delegate; an element on no canvas changes silently. Painting sets up the transform, resets the
 * paint and then calls onPaintingSelf, which is empty here and left to subclasses. Without a
 * property there are no bounds, no hits and no raster.
 */
#include "canvas/element/element_painter.h"

#include <QtConcurrent>
#include <cmath>

#include "canvas/core/canvas_delegate.h"
#include "canvas/core/canvas_view_box.h"
#include "canvas/element/element_group_painter.h"
#include "canvas/element/element_state_stack.h"
#include "canvas/manager/canvas_element_manager.h"
#include "foundation/geometry/matrix4_ex.h"
#include "foundation/geometry/path_ex.h"
#include "foundation/log/l.h"
#include "foundation/paint/canvas_ex.h"
#include "foundation/units/unit_num_ex.h"
#include "foundation/util/uuid.h"

namespace kx {

namespace {

// Inclusive on every edge, so a probe touching a line or a point still meets it.
bool touches(const QRectF& a, const QRectF& b) {
    return a.left() <= b.right() && b.left() <= a.right() && a.top() <= b.bottom() && b.top() <= a.bottom();
}

// Beyond this a raster would take gigabytes; callers get a null image instead.
constexpr double maxRasterSide = 16384;
// Applies together with the side limit: 16384 by 4096 pixels is exactly this product and still
// passes, 16384 by 8192 does not.
constexpr double maxRasterPixels = 64.0 * 1024 * 1024;

}  // namespace

ElementPainter::ElementPainter() {
    resetPaint(paint);
}

ElementPainter::~ElementPainter() = default;

void ElementPainter::resetPaint(Paint& p) {
    p.style = PaintingStyle::stroke;
    p.color = QColor::fromRgba(0xFF000000);
    p.strokeWidth = UnitNumEx::toDpFromPx(1);
    p.strokeCap = Qt::RoundCap;
    p.strokeJoin = Qt::RoundJoin;
    p.isAntiAlias = true;
}

// The new state is stored before the notice goes out, so a listener that reads the element already
// finds it there; an equal state sends nothing.
void ElementPainter::setPaintState(const PaintState& state) {
    if (state == paintState_) return;
    const PaintState old = paintState_;
    paintState_ = state;
    dispatchSelfPaintPropertyChanged(old, paintState_, PropertyType::state);
}

void ElementPainter::setPaintProperty(const std::optional<PaintProperty>& property) {
    const std::optional<PaintProperty> old = paintProperty_;
    paintProperty_ = property;
    // The first property an element gets is set without a notice, as there is no old value to
    // report. Clearing the property sends an empty new value.
    if (old && old != property) {
        dispatchSelfPaintPropertyChanged(*old, property ? PropertyValue(*property) : PropertyValue(),
                                         PropertyType::paint);
    }
}

void ElementPainter::setIsVisible(bool value) {
    if (paintState_.isVisible == value) return;
    paintState_.isVisible = value;
    dispatchSelfPaintPropertyChanged(paintState_, paintState_, PropertyType::state);
}

void ElementPainter::setIsLockOperate(bool value) {
    if (paintState_.isLockOperate == value) return;
    paintState_.isLockOperate = value;
    dispatchSelfPaintPropertyChanged(paintState_, paintState_, PropertyType::state);
}

void ElementPainter::setIsLockRatio(bool value) {
    if (paintState_.isLockRatio == value) return;
    paintState_.isLockRatio = value;
    dispatchSelfPaintPropertyChanged(paintState_, paintState_, PropertyType::state);
}

CanvasDelegate* ElementPainter::canvasDelegate() const {
    return static_cast<CanvasDelegate*>(canvasDelegate_.data());
}

void ElementPainter::attachToCanvasDelegate(CanvasDelegate* delegate) {
    // Only a change of delegate detaches first; attaching to the same one again does not. The call
    // is virtual, so a group takes its children along.
    if (canvasDelegate_ && canvasDelegate() != delegate) detachFromCanvasDelegate();
    canvasDelegate_ = delegate;
}

void ElementPainter::detachFromCanvasDelegate() {
    canvasDelegate_ = nullptr;
}

// Asked of the canvas's element manager rather than stored here, so an element on no canvas gets
// null even if some group holds it.
std::shared_ptr<ElementGroupPainter> ElementPainter::parentGroupPainter() {
    if (!canvasDelegate_) return nullptr;
    return canvasDelegate()->canvasElementManager().findElementGroupPainter(this);
}

void ElementPainter::dispatchSelfPaintPropertyChanged(const PropertyValue& oldValue,
                                                      const PropertyValue& newValue, PropertyType type) {
    // The delegate check comes first because shared_from_this needs a shared_ptr owner, which an
    // element still under construction lacks.
    if (canvasDelegate_) {
        canvasDelegate()->dispatchCanvasElementPropertyChanged(shared_from_this(), oldValue, newValue, type);
    }
}

void ElementPainter::painting(QPainter& canvas, const PaintMeta& paintMeta) {
    // The origin matrix, inside it the canvas matrix, under one save: this runs for every element
    // on every frame.
    QTransform transform;
    // QTransform applies the left factor first, so a scene point goes through the canvas matrix
    // and then the origin, the same order as in CanvasViewBox::toViewPoint.
    if (paintMeta.canvasMatrix) transform = paintMeta.canvasMatrix->toTransform();
    if (paintMeta.originMatrix) transform *= paintMeta.originMatrix->toTransform();
    canvas.save();
    try {
        // The true combines this with the painter's present transform instead of replacing it; a
        // raster relies on that to keep the shift to its own corner.
        canvas.setTransform(transform, true);
        onPaintingSelfBefore(paintMeta);
        onPaintingSelf(canvas, paintMeta);
    } catch (...) {
        // Keeps save and restore paired when a subclass's drawing throws; otherwise the next
        // element would inherit this transform.
        canvas.restore();
        throw;
    }
    canvas.restore();
}

std::function<void(QPainter&)> ElementPainter::paintingOffThread(const PaintMeta&) {
    return {};
}

void ElementPainter::onPaintingSelfBefore(const PaintMeta&) {
    // A colour or width left by the previous drawing must not leak into this one.
    resetPaint(paint);
}

void ElementPainter::onPaintingSelf(QPainter&, const PaintMeta&) {}

void ElementPainter::paintPropertyRect(QPainter& canvas, const PaintMeta& paintMeta, Paint& outlinePaint) {
    if (!paintProperty_) return;
    PaintEx::withSavePaint(outlinePaint, [&] {
        outlinePaint.color =
            canvasDelegate_ ? canvasDelegate()->canvasStyle().canvasAccentColor : outlinePaint.color;
        outlinePaint.style = PaintingStyle::stroke;
        // Divided by the scale so the line looks equally thin at any zoom: at scale 4 it is 0.25
        // wide in the scene and 1 on screen.
        outlinePaint.strokeWidth = 1 / paintMeta.canvasScale();
        // The rectangle is the unrotated one; the canvas is turned about its centre instead, so
        // the outline follows the element's angle.
        const QRectF r = paintProperty_->paintScaleRect();
        CanvasEx::withRotateRadians(
            canvas,
            [&](QPainter& c) {
                outlinePaint.applyTo(c);
                c.drawRect(r);
            },
            r.center(), paintProperty_->angle);
    });
}

std::optional<QRectF> ElementPainter::elementsBounds() const {
    if (!paintProperty_) return std::nullopt;
    const bool exact = canvasDelegate_ != nullptr;
    // The cache keeps the property and the exact flag it was made with, so no setter has to clear
    // it: a changed property, or joining or leaving a canvas, shows as a mismatch.
    if (!boundsCache_ || boundsCache_->exact != exact || !(boundsCache_->property == *paintProperty_)) {
        boundsCache_ = BoundsCache{*paintProperty_, exact, paintProperty_->getBounds(exact)};
    }
    return boundsCache_->bounds;
}

std::optional<QRectF> ElementPainter::paintPropertyBounds() const {
    if (!paintProperty_) return std::nullopt;
    // Exact bounds are the property's paint bounds, whether or not the element is on a canvas now.
    if (!boundsCache_ || !boundsCache_->exact || !(boundsCache_->property == *paintProperty_)) {
        const QRectF bounds = paintProperty_->paintBounds();
        // Only where elementsBounds would keep the same: off a canvas it keeps other bounds.
        if (canvasDelegate_) boundsCache_ = BoundsCache{*paintProperty_, true, bounds};
        return bounds;
    }
    return boundsCache_->bounds;
}

// Goes from cheap to costly: containment of the bounds, then crossing of the paths, then a margin
// for shapes too thin or small to be met exactly. A rectangle takes precedence over a point, and
// with neither there is no hit.
bool ElementPainter::hitTest(std::optional<QPointF> point, std::optional<QRectF> rect) const {
    if (!paintProperty_) return false;
    QRectF probe;
    if (rect) {
        probe = *rect;
    } else if (point) {
        // The point becomes the top left corner of a probe one unit wide and high, since the tests
        // below need an area.
        probe = QRectF(point->x(), point->y(), 1, 1);
    } else {
        return false;
    }
    const auto bounds = elementsBounds();
    // An element lying wholly inside the probe is hit whatever its outline; this spares the path
    // intersection for nearly every element when the visible area is tested on each paint.
    if (bounds && probe.contains(*bounds)) return true;
    QPainterPath probePath;
    probePath.addRect(probe);
    if (PathEx::intersects(paintProperty_->paintPath(), probePath)) return true;
    if (!bounds) return false;
    const bool small = bounds->width() <= hitMargin && bounds->height() <= hitMargin;
    // Line-like means exactly one side is zero. A slanted line has bounds with both sides above
    // zero, so the property's own sides are tested as well; a single point is not line-like but
    // counts as small.
    const bool lineLike = ((paintProperty_->width == 0) != (paintProperty_->height == 0)) ||
                          ((bounds->width() == 0) != (bounds->height() == 0));
    // Other elements must really be crossed by the probe; a margin would make them react outside
    // their outline.
    if (!small && !lineLike) return false;
    const QRectF outline = PathEx::getExactBounds(paintProperty_->paintPath());
    return touches(outline.adjusted(-hitMargin, -hitMargin, hitMargin, hitMargin), probe);
}

bool ElementPainter::isVisibleInCanvasBox(const CanvasViewBox& viewBox) const {
    return isVisibleInSceneRect(viewBox.canvasVisibleBounds());
}

bool ElementPainter::isVisibleInSceneRect(const QRectF& visible) const {
    // The visibility check comes first, so hidden elements are spared the hit test.
    return isShownOnCanvas() && hitTest(std::nullopt, visible);
}

ElementList ElementPainter::getSingleElementList() {
    return {shared_from_this()};
}

// A horizontal line of width 50 and height 0 supports the width control but neither height nor
// lock, as a ratio needs both sides. Without bounds, lock is still supported while width and
// height are not.
bool ElementPainter::isElementSupportControl(int controlType) const {
    const auto bounds = elementsBounds();
    switch (controlType) {
        case controlLock:
            return !bounds || (bounds->width() != 0 && bounds->height() != 0);
        case controlWidth:
            return std::abs(bounds ? bounds->width() : 0) >= 1e-8;
        case controlHeight:
            return std::abs(bounds ? bounds->height() : 0) >= 1e-8;
        default:
            return true;
    }
}

// The edit runs on a copy, so the old value is still there to compare with and to report. Without
// a property the callback is not run at all.
void ElementPainter::changeProperty(const std::function<void(PaintProperty&)>& change) {
    if (paintProperty_) {
        PaintProperty copy = *paintProperty_;
        change(copy);
        // A change is announced as paint, which the record already follows; the raw notice is for
        // a step that changed nothing, so every element of a large group is written once a step.
        if (copy != *paintProperty_) {
            setPaintProperty(copy);
            return;
        }
    }
    dispatchSelfElementRawChanged();
}

void ElementPainter::prefetchForChange() const {
    const char* property = reinterpret_cast<const char*>(&paintProperty_);
    // Steps by 64 bytes, a common cache line size, and the 1 asks for the memory for writing. A
    // property of 200 bytes is requested at 0, 64, 128 and 192. It is only a hint and changes no
    // value.
    for (size_t at = 0; at < sizeof paintProperty_; at += 64) __builtin_prefetch(property + at, 1);
}

void ElementPainter::translateElement(const Matrix4& matrix) {
    changeProperty([&](PaintProperty& p) { p.applyTranslate(matrix); });
}

void ElementPainter::rotateElement(const Matrix4& matrix, bool absolute) {
    changeProperty([&](PaintProperty& p) { p.applyRotate(matrix, absolute); });
}

// Takes the angle to end at, not the amount to turn: from 0.5, a call with 2 turns by 1.5. The
// turn goes through the virtual rotateElement, so a group's children turn about the group's
// centre.
void ElementPainter::rotateBy(double angle) {
    if (!paintProperty_) {
        dispatchSelfElementRawChanged();
        return;
    }
    // Turning by what is missing to the new angle keeps an already rotated element's centre in place.
    const double delta = angle - paintProperty_->angle;
    rotateElement(createRotateMatrix(paintProperty_->paintCenter(), delta), false);
}

// The anchor has no effect on a single element; ElementGroupPainter uses it in its override.
void ElementPainter::scaleElement(std::optional<QPointF>, double sx, double sy) {
    onlyScaleSelfElement(sx, sy);
}

// Changes this element's own property alone; on a group the children stay as they are.
void ElementPainter::onlyScaleSelfElement(double sx, double sy) {
    changeProperty([&](PaintProperty& p) { p.applyScale(sx, sy); });
}

void ElementPainter::scaleElementWithCenter(const Matrix4& matrix) {
    changeProperty([&](PaintProperty& p) { p.applyScaleWithCenter(matrix); });
}

void ElementPainter::flipElementWithScale(std::optional<QPointF> anchor, bool flipX, bool flipY) {
    // Without an anchor the element mirrors about its own centre and stays in place. With an
    // anchor at x = 10, a point at x = 12 goes to 8.
    if (!anchor && paintProperty_) anchor = paintProperty_->paintCenter();
    scaleElementWithCenter(createScaleMatrix(flipX ? -1 : 1, flipY ? -1 : 1, anchor.value_or(QPointF())));
}

std::optional<ElementPainter::BoundsSteps> ElementPainter::stepsToBounds(const QRectF& rect) const {
    if (!paintProperty_) return std::nullopt;
    const QRectF b = paintProperty_->paintBounds();
    // An axis without extent cannot be stretched; it keeps its scale.
    const double sx = b.width() != 0 ? rect.width() / b.width() : 1;
    const double sy = b.height() != 0 ? rect.height() / b.height() : 1;
    // The scale holds the top left corner fixed, so the move is just the difference of the two
    // corners, and the scale has to be applied first. From (10, 10) sized 20 by 20 to (0, 0) sized
    // 40 by 10, the factors are 2 and 0.5 and the move is (-10, -10).
    return BoundsSteps{createScaleMatrix(sx, sy, b.topLeft()),
                       Matrix4::translation(rect.left() - b.left(), rect.top() - b.top())};
}

void ElementPainter::updateBoundsTo(const QRectF& rect) {
    const auto steps = stepsToBounds(rect);
    if (!steps) return;
    if (dynamic_cast<ElementGroupPainter*>(this)) {
        // A group draws its children: they move and stretch with it, or they would be drawn
        // outside the group's new bounds.
        scaleElementWithCenter(steps->scale);
        translateElement(steps->move);
        return;
    }
    // Both steps go into one copy, so listeners hear of a single change. The property is present
    // here, since stepsToBounds gives nothing without one.
    PaintProperty copy = *paintProperty_;
    copy.applyScaleWithCenter(steps->scale);
    copy.applyTranslate(steps->move);
    setPaintProperty(copy);
}

ElementPtr ElementPainter::copyElement(const std::shared_ptr<ElementGroupPainter>&, const ElementPtr& templ) {
    // A given template is overwritten and returned itself, so the caller's object becomes the
    // copy.
    ElementPtr copy = templ ? templ : newOfSameKind();
    copy->setPaintState(paintState_.copyWith());
    copy->setPaintProperty(paintProperty_);
    // Must follow setPaintState, which brings the original's id along; the copy needs an id of its
    // own.
    copy->paintState_.elementUuid = uuid();
    return copy;
}

std::shared_ptr<ElementStateStack> ElementPainter::createStateStack() {
    auto stack = std::make_shared<ElementStateStack>();
    stack->saveFrom(shared_from_this());
    return stack;
}

std::vector<QPainterPath> ElementPainter::elementOutputPathList() const {
    if (auto path = elementOutputPath()) return {*path};
    return {};
}

std::optional<QPainterPath> ElementPainter::transformElementOperatePath(
    const std::optional<QPainterPath>& path) const {
    if (!path) return std::nullopt;
    // Without a property there is no matrix to apply, and the path goes back unchanged.
    if (!paintProperty_) return *path;
    return paintProperty_->operateMatrix().toTransform().map(*path);
}

std::optional<QRectF> ElementPainter::rasterSource(const QRectF& bounds, double scale) {
    // Written as a negation so that NaN is refused along with zero and negative scales; the size
    // tests below are negated for the same reason.
    if (!(scale > 0)) return std::nullopt;
    // Lines and points get at least one unit on each side, or their raster would have no pixels:
    // 100 by 0 at scale 2 is treated as 100 by 1 and gives 200 by 2.
    const double w = bounds.width() <= 1 ? 1 : bounds.width();
    const double h = bounds.height() <= 1 ? 1 : bounds.height();
    if (!(w * scale <= maxRasterSide) || !(h * scale <= maxRasterSide) ||
        !(w * h * scale * scale <= maxRasterPixels)) {
        L::w(QStringLiteral("元素过大, 无法栅格化: %1 x %2 @ %3").arg(w).arg(h).arg(scale));
        return std::nullopt;
    }
    return QRectF(bounds.left(), bounds.top(), w, h);
}

QImage ElementPainter::rasterizeWithin(const QRectF& bounds, double scale, const AnnotationMeta& note) {
    const auto source = rasterSource(bounds, scale);
    if (!source) return {};
    PaintMeta meta;
    meta.host = note;
    const QRectF src = *source;
    const double w = src.width();
    const double h = src.height();
    // result() waits until the drawing is done, which the callback needs, as it refers to local
    // variables of this method.
    QImage image = drawImage(
                       QSizeF(w, h),
                       [&](QPainter& c) {
                           CanvasEx::drawInRect(c, QRectF(0, 0, w, h), src,
                                                [&](QPainter& inner) { painting(inner, meta); });
                       },
                       scale)
                       .result();
    // This format stores the bytes as red, green, blue, alpha on every platform, with colours not
    // premultiplied.
    return image.convertToFormat(QImage::Format_RGBA8888);
}

QImage ElementPainter::elementOutputImage() {
    const auto bounds = elementsBounds();
    return bounds ? rasterizeWithin(*bounds, 1, AnnotationMeta::elementData()) : QImage();
}

// The drawing is finished before the future is returned, so the calling thread bears the whole
// cost. Without bounds the future holds a null image.
QFuture<QImage> ElementPainter::elementOutputImageScale(double scale) {
    const auto bounds = elementsBounds();
    return QtFuture::makeReadyFuture(bounds ? rasterizeWithin(*bounds, scale, AnnotationMeta::rasterize())
                                            : QImage());
}

QString ElementPainter::toString() const {
    return QStringLiteral("ElementPainter{") + paintState_.elementUuid + QLatin1Char('}');
}

}  // namespace kx
