#pragma once

#include <QColor>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "design/doodle/drawing_content.h"

class QToolButton;

namespace kx {

class DrawingController;

// One entry of the board's tool bar.
struct DrawingToolItem {
    QString name;
    // Paints the tool's icon in the given colour into a square of the given size.
    std::function<void(QPainter&, const QRectF&, const QColor&)> icon;
    std::function<bool(const DrawingContent* current)> isActive;
    std::function<std::unique_ptr<DrawingContent>()> makeContent;
    QColor activeColor{0xFF785900u};
};

// The board itself: the controller's drawing on a transparent area, with pan and zoom. The left
// button draws; the wheel zooms about the pointer and the right or middle button pans.
class DrawingBoardView : public QWidget {
    Q_OBJECT
public:
    DrawingBoardView(DrawingController* controller, QWidget* parent = nullptr);

    static constexpr double kMinScale = 0.2;
    static constexpr double kMaxScale = 20;

    double scale() const { return scale_; }
    void setScale(double scale, const QPointF& anchor);
    // From board to widget coordinates, turn included.
    QTransform viewTransform() const;
    QPointF toBoard(const QPointF& widgetPoint) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QTransform placement() const;

    DrawingController* controller_;
    double scale_ = 1;
    QPointF pan_;
    bool drawing_ = false;
    bool panning_ = false;
    QPointF lastPan_;
};

// The freehand drawing board: an action bar (undo, redo, turn, clear), the board, and a tool bar.
class DrawingBoard : public QWidget {
    Q_OBJECT
public:
    DrawingBoard(DrawingController* controller, QList<DrawingToolItem> tools, QWidget* parent = nullptr);

    // Pen, line, rectangle, circle and eraser.
    static QList<DrawingToolItem> defaultToolItems();

    DrawingBoardView* view() const { return view_; }
    QToolButton* toolButton(const QString& name) const;

private:
    void refreshTools();

    DrawingController* controller_;
    QList<DrawingToolItem> tools_;
    QList<QToolButton*> toolButtons_;
    QList<QToolButton*> actionButtons_;
    DrawingBoardView* view_;
};

}  // namespace kx
