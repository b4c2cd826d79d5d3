#pragma once

#include <QElapsedTimer>
#include <QFuture>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>

namespace kx {

// Drag-down-to-close around a bottom sheet. The child follows the pointer down; let go past 0.3
// of its height, or flung faster than 500 px/s, the sheet slides out and onPullBack runs;
// otherwise it springs back. Each drag step tells the dialog route how far the sheet is pulled
// (ProgressStateNotification), so the barrier fades with it.
class PullBackWidget : public QWidget {
    Q_OBJECT
public:
    using PullBack = std::function<void(QWidget* context)>;
    using CanPullBack = std::function<QFuture<bool>()>;

    static constexpr double pullThreshold = 0.3;
    static constexpr double flingThreshold = 500;

    // Without canPullBack the sheet may always close.
    PullBackWidget(QWidget* child, PullBack onPullBack, CanPullBack canPullBack = {},
                   QWidget* parent = nullptr);

    QWidget* child() const { return child_; }
    // 0 at rest, 1 fully pulled down.
    double value() const { return value_; }

    enum class Release { notTaken, pullBack, springBack };
    // What a release does: scroll positions above the top and non-vertical scrolling belong to
    // the scroll view; otherwise a fast fling or a pull past the threshold closes the sheet.
    static Release decideRelease(bool verticalAxis, bool scrolledAboveTop, double velocity, double value);

    // A drag step of dy logical pixels; ignored until the child has a height.
    void handleDragUpdate(double dy);
    // The end of a drag with its downward velocity in px/s; answers whether it took the release.
    bool handleDragEnd(double velocity, bool verticalAxis = true, bool scrolledAboveTop = false);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setValue(double value);
    void animateTo(double target);
    void tryPullBack();
    void pullBack();
    void placeChild();

    QPointer<QWidget> child_;
    PullBack onPullBack_;
    CanPullBack canPullBack_;
    double value_ = 0;
    bool released_ = false;
    bool dragging_ = false;
    double lastY_ = 0;
    qint64 lastT_ = 0;
    double velocity_ = 0;
    QElapsedTimer clock_;
    QVariantAnimation controller_;
};

namespace PullBackWidgetExtension {
// The view itself unless enabled; otherwise the view in a PullBackWidget that may always close.
QWidget* pullBack(QWidget* view, bool enable, PullBackWidget::PullBack onPullBack);
}  // namespace PullBackWidgetExtension

}  // namespace kx
