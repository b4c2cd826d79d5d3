#pragma once

#include <QEasingCurve>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "foundation/config/overlay_animated.h"

namespace kx {

// An animated entry over the root window; none when there is no root yet. A display duration of
// 0 keeps it until hideAnimated().
OverlayAnimated* showOverlay(OverlayAnimated::Builder builder,
                             std::optional<QEasingCurve> curve = std::nullopt, int displayDuration = 0);

// A floating message that comes in with the animation, sits at the position and goes after the
// duration. The content is made once by the builder, as a child of the given parent.
OverlayAnimated* showNotification(std::function<QWidget*(QWidget* parent)> childBuilder,
                                  OverlayAnimate animate, OverlayPosition position, int duration = 2000);

OverlayAnimated* toast(QWidget* message);
OverlayAnimated* toastBlur(QWidget* message);
OverlayAnimated* toastBlur(const QString& text);
OverlayAnimated* toastMessage(QWidget* message);
OverlayAnimated* toastInfo(const QString& text);

// Paints a notification's content as a snapshot moved, faded or scaled by the progress, so
// every animation works alike on any content.
class NotificationView : public QWidget {
    Q_OBJECT
public:
    NotificationView(QWidget* parent, QWidget* content, OverlayAnimate animate, OverlayPosition position);

    void setProgress(double progress);
    QWidget* content() const { return content_; }
    // Where the content sits when fully shown.
    QRect contentRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void takeSnapshot();
    void takeBackdrop();

    QPixmap snapshot_;
    // The window under a blurred toast's bubble, blurred, taken with the snapshot.
    QImage backdrop_;
    QRect backdropRect_;
    bool snapshotting_ = false;
    QWidget* content_;
    OverlayAnimate animate_;
    OverlayPosition position_;
    double progress_ = 0;
};

}  // namespace kx
