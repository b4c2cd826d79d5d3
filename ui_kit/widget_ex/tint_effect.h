#pragma once

#include <QColor>
#include <QGraphicsEffect>
#include <QWidget>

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

}  // namespace kx
