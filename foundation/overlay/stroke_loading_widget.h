#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

namespace kx {

// The spinner of the loading overlay: a ring with a short arc running round inside it.
class StrokeLoadingWidget : public QWidget {
    Q_OBJECT
public:
    explicit StrokeLoadingWidget(QWidget* parent = nullptr, QColor color = Qt::white, double strokeWidth = 4,
                                 QSizeF size = QSizeF(38, 38));

    double startAngle() const { return startAngle_; }
    QSize sizeHint() const override { return size_.toSize(); }

    // One frame's step in degrees: 4 at 60 Hz, scaled to the display's refresh rate.
    static double stepFor(double refreshRate);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QColor color_;
    double strokeWidth_;
    QSizeF size_;
    double sweepAngle_ = 3;
    double startAngle_ = 0;
    QTimer frameTimer_;
};

}  // namespace kx
