#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include "foundation/overlay/overlay_animated.h"

namespace kx {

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
