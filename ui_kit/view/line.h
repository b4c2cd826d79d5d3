#pragma once

#include <QColor>
#include <QWidget>

namespace kx {

// A one-pixel divider in a dialog. It stretches along its axis as far as its layout lets it.
class Line : public QWidget {
    Q_OBJECT
public:
    explicit Line(Qt::Orientation axis = Qt::Horizontal, double thickness = 1,
                  QColor lineColor = QColor(0xFF4D4639u), QWidget* parent = nullptr);

    Qt::Orientation axis() const { return axis_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::Orientation axis_;
    double thickness_;
    QColor lineColor_;
};

}  // namespace kx
