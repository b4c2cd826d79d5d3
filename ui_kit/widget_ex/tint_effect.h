#pragma once

#include <QColor>
#include <QGraphicsEffect>
#include <QLabel>

namespace kx {

// Draws the widget in one colour: the colour replaces every drawn pixel and keeps its coverage,
// so disabled rows and tinted icons keep their shapes.
class TintEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    explicit TintEffect(QColor color, QObject* parent = nullptr);
    QColor color() const { return color_; }

protected:
    void draw(QPainter* painter) override;

private:
    QColor color_;
};

// Puts a TintEffect on the widget (or removes it for an invalid colour) and returns the widget.
QWidget* tintWidget(QWidget* widget, const QColor& color);

// A label that reports a click let go inside it; it reacts only while enabled.
class TapLabel : public QLabel {
    Q_OBJECT
public:
    explicit TapLabel(const QString& text = {}, QWidget* parent = nullptr);

signals:
    void tapped();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool pressed_ = false;
};

// A widget that reports a click let go inside it, whatever its children are.
class TapArea : public QWidget {
    Q_OBJECT
public:
    explicit TapArea(QWidget* child, QWidget* parent = nullptr);
    void setTapEnabled(bool enabled) { tapEnabled_ = enabled; }
    bool tapEnabled() const { return tapEnabled_; }

signals:
    void tapped();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool tapEnabled_ = true;
    bool pressed_ = false;
};

}  // namespace kx
