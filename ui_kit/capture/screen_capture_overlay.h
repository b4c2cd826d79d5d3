#pragma once

#include <QImage>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

namespace kx {

class OverlayAnimated;

// The thumbnail of a screenshot: tapping it shares the logs, its cancel icon just hides it.
class ScreenCaptureThumbnail : public QWidget {
    Q_OBJECT
public:
    ScreenCaptureThumbnail(OverlayAnimated* entry, QImage picture, QWidget* parent = nullptr);
    QRect cancelRect() const { return QRect(width() - 26, 2, 24, 24); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    OverlayAnimated* entry_;
    QImage picture_;
};

// A screenshot of the whole window kept for the next log sharing, shown as a thumbnail.
class ScreenCaptureOverlay {
public:
    // Takes the screenshot into the cache folder and shows its thumbnail, or the toast "截屏失败".
    static void showScreenCaptureOverlay();
    // The picture, written as PNG to the path; none when it could not be taken or written.
    static std::optional<QImage> saveScreenCapture(const QString& path);
    // The root window as a picture; none without a root.
    static std::optional<QImage> captureScreenImage();

    // Seams for tests: how the root is grabbed and how a failure is told.
    static std::function<QImage()>& grabber();
    static std::function<void(const QString&)>& failureToast();
};

}  // namespace kx
