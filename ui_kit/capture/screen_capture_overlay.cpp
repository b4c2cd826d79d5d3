/*
 * Takes a picture of the root window, stores it in the cache folder and floats a thumbnail of it
 * over the window. showScreenCaptureOverlay() drives the sequence: grab, save, note the path in
 * the list for log sharing, then show the overlay. A failed grab or save ends in the toast
 * instead, with no path noted. A tap on the thumbnail hides it and, unless the cancel icon was
 * hit, goes on to share the log.
 */
#include "ui_kit/capture/screen_capture_overlay.h"

#include <QDateTime>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "foundation/config/global_config.h"
#include "foundation/config/overlays.h"
#include "foundation/log_share/share_app_log.h"
#include "foundation/overlay/overlay_animated.h"
#include "foundation/overlay/overlay_host.h"
#include "foundation/util/file_folders.h"
#include "foundation/util/image_ex.h"

namespace kx {

ScreenCaptureThumbnail::ScreenCaptureThumbnail(OverlayAnimated* entry, QImage picture, QWidget* parent)
    : QWidget(parent), entry_(entry), picture_(std::move(picture)) {
    resize(100, 100);
    setCursor(Qt::PointingHandCursor);
}

void ScreenCaptureThumbnail::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 12, 12);
    p.setClipPath(clip);
    p.fillRect(rect(), QColor(0x42000000u));
    QSizeF fitted = picture_.size();
    // Scales the whole picture into the square without cropping: 1600 by 900 becomes 100 by 56.25,
    // drawn 21.875 from the top.
    fitted.scale(size(), Qt::KeepAspectRatio);
    p.drawImage(QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted),
                picture_);
    const QRectF c = cancelRect();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFF785900u));
    p.drawEllipse(c);
    p.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap));
    // At a width of 100 the circle starts at (74, 2) and is 24 across, so taking 8 off each side
    // leaves an 8 by 8 cross.
    const QRectF x = c.adjusted(8, 8, -8, -8);
    p.drawLine(x.topLeft(), x.bottomRight());
    p.drawLine(x.topRight(), x.bottomLeft());
}

void ScreenCaptureThumbnail::mousePressEvent(QMouseEvent* event) {
    // Taken here, so the release that taps comes back here and nowhere below.
    event->accept();
}

void ScreenCaptureThumbnail::mouseReleaseEvent(QMouseEvent* event) {
    // The press grabbed the mouse, so a release outside arrives here too; it leaves the thumbnail
    // up and shares nothing.
    if (!rect().contains(event->position().toPoint())) return;
    const bool cancel = cancelRect().contains(event->position().toPoint());
    // Must leave this widget alive when it returns, because window() is read right after it.
    entry_->hideAnimated();
    if (!cancel) GlobalConfig::def().shareAppLog(window(), QStringLiteral("OverlayEntry"));
}

std::function<QImage()>& ScreenCaptureOverlay::grabber() {
    // A function-local static returned by reference: assigning to the result replaces the grabber
    // for the whole process.
    static std::function<QImage()> grab = [] {
        return captureImage(GlobalConfig::def().globalContext.data());
    };
    return grab;
}

std::function<void(const QString&)>& ScreenCaptureOverlay::failureToast() {
    static std::function<void(const QString&)> toast = [](const QString& text) { toastInfo(text); };
    return toast;
}

std::optional<QImage> ScreenCaptureOverlay::captureScreenImage() {
    // An emptied grabber counts as a failed capture rather than throwing when called.
    const QImage image = grabber() ? grabber()() : QImage();
    if (image.isNull()) return std::nullopt;
    return image;
}

std::optional<QImage> ScreenCaptureOverlay::saveScreenCapture(const QString& path) {
    auto image = captureScreenImage();
    // A picture that never reached the disk cannot be shared, so it counts as a failure.
    if (!image || !ImageEx::saveToFile(*image, path)) return std::nullopt;
    return image;
}

void ScreenCaptureOverlay::showScreenCaptureOverlay() {
    const QString path =
        cacheFilePath(QStringLiteral("ScreenCapture%1.png").arg(QDateTime::currentMSecsSinceEpoch()));
    const auto image = saveScreenCapture(path);
    if (!image) {
        if (failureToast()) failureToast()(QStringLiteral("截屏失败"));
        return;
    }
    // Noted only after the file was written, so the list gets no path from a failed capture.
    tempShareLogPathList().append(path);
    ScreenCaptureThumbnail* thumb = nullptr;
    QGraphicsOpacityEffect* fade = nullptr;
    // The captured pointers live in the callback and carry over between its calls: the first call
    // builds the thumbnail, later ones only move and fade it. The entry is its parent and so
    // deletes it.
    showOverlay([thumb, fade, picture = *image](OverlayAnimated* entry, double progress) mutable {
        if (!thumb) {
            thumb = new ScreenCaptureThumbnail(entry, picture, entry);
            // Window opacity acts on top-level windows only; a child fades through an effect.
            fade = new QGraphicsOpacityEffect(thumb);
            thumb->setGraphicsEffect(fade);
            thumb->show();
        }
        // Set again on each call from the entry's current height: at 900 the thumbnail covers y
        // 600 to 700.
        thumb->move(0, entry->height() - 300);
        fade->setOpacity(progress);
        thumb->setVisible(progress > 0);
        // The entry spans the window but takes the pointer only on the thumbnail.
        entry->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        entry->setMask(QRegion(thumb->geometry()));
        if (auto* host = qobject_cast<OverlayHost*>(entry->parentWidget())) host->updateInputTransparency();
    });
}

}  // namespace kx
