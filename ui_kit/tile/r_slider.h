#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace kx {

// A horizontal slider over a double value. Values are kept as given (never rounded to steps);
// whatever the user does that settles a value (a drag let go, a wheel turn, a key, a click on the
// track) ends with changeEnd, so callers that store only final values never miss one.
class RSlider : public QWidget {
    Q_OBJECT
public:
    explicit RSlider(QWidget* parent = nullptr);

    double value() const { return value_; }
    double minimum() const { return min_; }
    double maximum() const { return max_; }
    // The range is normalised (min <= max) and the value clamped into it.
    void setRange(double minimum, double maximum);
    // Clamped into the range; no signal, as for any value set by the program.
    void setValue(double value);

    void setActiveColor(const QColor& color);
    // The text of the value indicator, always shown above the thumb.
    void setLabel(const QString& label);
    QString label() const { return label_; }
    bool isDragging() const { return dragging_; }

    QSize sizeHint() const override { return {160, 48}; }
    QSize minimumSizeHint() const override { return {48, 48}; }

signals:
    void valueChanged(double value);
    void changeEnd(double value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    double valueAt(double x) const;
    double thumbX() const;
    QRectF trackRect() const;
    void moveTo(double value);
    void step(double fraction);

    double value_ = 0;
    double min_ = 0;
    double max_ = 1;
    QColor activeColor_{0xFFFABD00u};
    QString label_;
    bool dragging_ = false;
};

}  // namespace kx
