/*
 * Animates one page over another by painting two snapshots, both placed from a single progress
 * value. start() runs the animation, each tick asks for a repaint, and paintEvent() turns the tick
 * into the primary value, gets the placements from incoming() and outgoing() and draws the lower
 * page first. Every ending goes through finish(), which hides the view before it calls
 * onFinished_.
 */
#include "foundation/nav/page_transition_view.h"

#include <QEasingCurve>
#include <QPainter>

namespace kx {

namespace {

enum class Kind { none, fade, slide, scale, translation };

// Groups the types that move alike. The added fade is lost here, so incoming() puts it back
// through isAddFade().
Kind kindOf(TranslationType type) {
    switch (type) {
        case TranslationType::none:
            return Kind::none;
        case TranslationType::fade:
            return Kind::fade;
        case TranslationType::slide:
            return Kind::slide;
        case TranslationType::scale:
        case TranslationType::scaleFade:
            return Kind::scale;
        case TranslationType::translation:
        case TranslationType::translationFade:
            return Kind::translation;
    }
    return Kind::none;
}

}  // namespace

PageTransitionView::PageTransitionView(QWidget* parent, Setup setup, std::function<void()> onFinished)
    : QWidget(parent), setup_(std::move(setup)), onFinished_(std::move(onFinished)) {
    setGeometry(parent->rect());
    animation_.setStartValue(0.0);
    animation_.setEndValue(1.0);
    // A zero or negative duration becomes 1 ms here; start() tests setup_.duration itself and
    // skips the animation.
    animation_.setDuration(std::max(1, setup_.duration));
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(&animation_, &QVariantAnimation::finished, this, &PageTransitionView::finish);
}

void PageTransitionView::start() {
    show();
    raise();
    if (setup_.duration <= 0 || setup_.type == TranslationType::none) {
        // onFinished_ runs inside start() on this path, so the caller must be ready for it before
        // start() returns.
        finish();
        return;
    }
    animation_.start();
}

void PageTransitionView::finish() {
    if (finished_) return;
    // Set first, so a finish() called from onFinished_ returns at once and the callback runs a
    // single time.
    finished_ = true;
    animation_.stop();
    hide();
    // Deferred, because this may be running from the signal of animation_, a member of this view.
    deleteLater();
    if (onFinished_) onFinished_();
}

double PageTransitionView::primary() const {
    const double t = animation_.currentValue().toDouble();
    // A pop at t = 0.25 gives 0.75, so it retraces the push with the same easing.
    return setup_.reverse ? 1.0 - t : t;
}

PageTransitionView::Placement PageTransitionView::incoming(TranslationType type, double p) {
    // OutCubic is 1 - (1 - p)^3: p = 0.5 gives 0.875, which puts a slide 0.125 page widths right
    // of its final place.
    const double eased = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(p);
    Placement placement;
    switch (kindOf(type)) {
        case Kind::none:
            break;
        case Kind::fade:
            placement.opacity = eased;
            break;
        case Kind::slide:
            placement.offset = QPointF(1.0 - eased, 0);
            break;
        case Kind::scale:
            placement.scale = eased;
            break;
        case Kind::translation:
            placement.offset = QPointF(0, TranslationTypeEx::isFromTop(type) ? eased - 1.0 : 1.0 - eased);
            break;
    }
    // The fade of scale and translation runs linearly over the whole movement.
    if (TranslationTypeEx::isAddFade(type) && kindOf(type) != Kind::fade) placement.opacity = p;
    return placement;
}

PageTransitionView::Placement PageTransitionView::outgoing(TranslationType type, double p) {
    // InCubic is p^3: p = 0.5 puts a slide 0.125 widths to the left. Two sliding pages of equal
    // width leave no gap, as (1 - p)^3 never exceeds 1 - p^3.
    const double eased = QEasingCurve(QEasingCurve::InCubic).valueForProgress(p);
    Placement placement;
    switch (kindOf(type)) {
        case Kind::none:
            break;
        case Kind::fade:
            placement.opacity = 1.0 - 0.2 * eased;
            break;
        case Kind::slide:
            placement.offset = QPointF(-eased, 0);
            break;
        case Kind::scale:
            placement.scale = 1.0 - 0.2 * eased;
            break;
        case Kind::translation:
            placement.offset = QPointF(0, -0.2 * eased);
            break;
    }
    return placement;
}

void PageTransitionView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    const double p = primary();
    paintPage(painter, setup_.under, setup_.secondary ? outgoing(setup_.type, p) : Placement{});
    paintPage(painter, setup_.over, incoming(setup_.type, p));
}

void PageTransitionView::paintPage(QPainter& painter, const QPixmap& page, const Placement& placement) {
    if (page.isNull() || placement.opacity <= 0 || placement.scale <= 0) return;
    const QSizeF size = page.deviceIndependentSize();
    painter.save();
    painter.setOpacity(placement.opacity);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The offset comes before the scaling, so it counts in unscaled page sizes. The next three
    // transforms scale about the centre: at width 400 and scale 0.5 the left edge goes from 0 to
    // 100.
    painter.translate(placement.offset.x() * size.width(), placement.offset.y() * size.height());
    painter.translate(size.width() / 2, size.height() / 2);
    painter.scale(placement.scale, placement.scale);
    painter.translate(-size.width() / 2, -size.height() / 2);
    painter.drawPixmap(QPointF(0, 0), page);
    painter.restore();
}

}  // namespace kx
