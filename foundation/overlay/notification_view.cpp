/*
 * Draws a content widget as a picture that is moved, faded or scaled by a progress value.
 * setProgress() makes sure the snapshot exists, refreshes the blurred backdrop and asks for a
 * repaint; paintEvent() then draws from the stored images. The content is a hidden child, and its
 * snapshot is kept until the size that contentRect() gives for it changes. A backdrop is taken
 * only for a ToastWidget with a blur sigma.
 */
#include "foundation/overlay/notification_view.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <algorithm>

#include "foundation/overlay/toast_widget.h"
#include "foundation/paint/backdrop_blur.h"

namespace kx {

NotificationView::NotificationView(QWidget* parent, QWidget* content, OverlayAnimate animate,
                                   OverlayPosition position)
    : QWidget(parent), content_(content), animate_(animate), position_(position) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (content_) {
        content_->setParent(this);
        // Shown only through its snapshot.
        content_->hide();
    }
}

void NotificationView::setProgress(double progress) {
    // The first snapshot brings its own backdrop, so the refresh below is only for later calls.
    const bool first = snapshot_.isNull();
    progress_ = progress;
    takeSnapshot();
    // The page may change under the toast while it comes in.
    if (!first) takeBackdrop();
    update();
}

void NotificationView::resizeEvent(QResizeEvent*) {
    // Put off to the event loop so that no grab runs inside the resize; with this as context, the
    // call is dropped if the view goes first.
    QTimer::singleShot(0, this, [this] {
        takeSnapshot();
        update();
    });
}

void NotificationView::takeSnapshot() {
    if (!content_ || snapshotting_) return;
    const QRect target = contentRect();
    // Compares logical sizes, so a snapshot taken at a high pixel density still matches its
    // target.
    if (!snapshot_.isNull() && snapshot_.deviceIndependentSize().toSize() == target.size()) return;
    // Taken outside painting: grabbing a widget while the window itself is being rendered
    // would nest one render in another.
    snapshotting_ = true;
    content_->resize(target.size());
    snapshot_ = content_->grab();
    snapshotting_ = false;
    takeBackdrop();
}

QRect NotificationView::contentRect() const {
    if (!content_) return {};
    const QSize hint = content_->sizeHint().boundedTo(size());
    QSize size = hint;
    // Height follows the bounded width: text hinted at 500 wide in a 300 wide view is measured
    // again at 300.
    if (content_->hasHeightForWidth())
        size.setHeight(std::min(height(), content_->heightForWidth(hint.width())));
    QRect r(QPoint(0, 0), size);
    const int x = (width() - size.width()) / 2;
    switch (position_) {
        case OverlayPosition::center:
            r.moveTopLeft(QPoint(x, (height() - size.height()) / 2));
            break;
        case OverlayPosition::top:
            r.moveTopLeft(QPoint(x, 0));
            break;
        case OverlayPosition::bottom:
            r.moveTopLeft(QPoint(x, height() - size.height()));
            break;
    }
    return r;
}

void NotificationView::takeBackdrop() {
    backdrop_ = QImage();
    const auto* toast = qobject_cast<const ToastWidget*>(content_);
    if (!toast || !toast->blurSigma()) return;
    // Parent chain: the entry holds this view, the host holds the entry, the window holds the
    // host; a shorter chain leaves no backdrop.
    const QWidget* host = parentWidget() ? parentWidget()->parentWidget() : nullptr;
    QWidget* window = host ? host->parentWidget() : nullptr;
    if (!window) return;
    const QRect bubble = toast->bubbleRect().translated(contentRect().topLeft());
    backdropRect_ = QRect(mapTo(window, bubble.topLeft()), bubble.size());
    backdrop_ =
        BackdropBlur::blurred(BackdropBlur::beneath(window, host, backdropRect_), *toast->blurSigma());
}

void NotificationView::paintEvent(QPaintEvent*) {
    if (!content_ || progress_ <= 0) return;
    const QRect target = contentRect();
    if (snapshot_.isNull()) return;
    const QPixmap& shot = snapshot_;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double p = progress_;
    painter.translate(target.topLeft());
    switch (animate_) {
        case OverlayAnimate::topSlide:
            // With a height of 80 and p at 0.25 the picture is drawn 60 above its place.
            painter.translate(0, -(1 - p) * target.height());
            break;
        case OverlayAnimate::bottomSlide:
            painter.translate(0, (1 - p) * target.height());
            break;
        case OverlayAnimate::opacity:
            // Progress from a curve may overshoot 1, which opacity cannot follow.
            painter.setOpacity(std::clamp(p, 0.0, 1.0));
            break;
        case OverlayAnimate::scale:
            painter.translate(target.width() / 2.0, target.height() / 2.0);
            painter.scale(p, p);
            painter.translate(-target.width() / 2.0, -target.height() / 2.0);
            break;
    }
    if (!backdrop_.isNull()) {
        // The blurred window behind the bubble, clipped to its corners, under the bubble's tint.
        const auto* toast = static_cast<const ToastWidget*>(content_);
        const QRect bubble = toast->bubbleRect();
        QPainterPath clip;
        clip.addRoundedRect(bubble, ToastWidget::cornerRadius, ToastWidget::cornerRadius);
        painter.save();
        painter.setClipPath(clip);
        painter.drawImage(bubble.topLeft(), backdrop_);
        painter.restore();
    }
    painter.drawPixmap(QPointF(0, 0), shot);
}

}  // namespace kx
