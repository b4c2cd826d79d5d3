#pragma once

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QObject>
#include <QSizeF>
#include <memory>
#include <optional>
#include <vector>

#include "design/doodle/drawing_content.h"

namespace kx {

// The drawing board's model: what is drawn, the tool for the next drag, the pen, the undo and
// redo history, the quarter turns of the board, and its export as PNG.
class DrawingController : public QObject {
    Q_OBJECT
public:
    using Contents = std::vector<std::shared_ptr<const DrawingContent>>;

    explicit DrawingController(QObject* parent = nullptr);

    void setColor(const QColor& color);
    QColor color() const { return paint_.color; }
    void setStrokeWidth(double width);
    void setBoardSize(const QSizeF& size);
    QSizeF boardSize() const { return boardSize_; }

    // The tool of the next drag; each drag draws a fresh copy of it.
    void setCurrentContent(std::unique_ptr<DrawingContent> content);
    const DrawingContent* currentContent() const { return current_.get(); }

    // A drag on the board, in board coordinates. A drag that never moved leaves nothing behind.
    void startDraw(const QPointF& point);
    void drawing(const QPointF& point);
    void endDraw();

    const Contents& contents() const { return contents_; }
    bool canUndo() const { return !undoStack_.empty(); }
    bool canRedo() const { return !redoStack_.empty(); }
    void undo();
    void redo();
    // Clearing is a step of its own, so undo brings the drawing back.
    void clear();
    // Turns the board a quarter clockwise.
    void turn();
    // From board coordinates to the turned board as it is shown and exported.
    QTransform boardTransform() const;

    // Everything drawn, including the drag in progress, painted in board coordinates.
    void paintContents(QPainter& painter) const;
    // The board as a transparent picture of its own size.
    QImage toImage() const;
    // The board as PNG bytes, answered on a later turn of the event loop; none when encoding fails.
    QFuture<std::optional<QByteArray>> getImageData() const;

signals:
    void changed();

private:
    void record();

    DrawPaint paint_;
    QSizeF boardSize_{320, 320};
    std::unique_ptr<DrawingContent> current_;
    std::unique_ptr<DrawingContent> drawing_;
    bool moved_ = false;
    Contents contents_;
    std::vector<Contents> undoStack_;
    std::vector<Contents> redoStack_;
    int quarterTurns_ = 0;
};

}  // namespace kx
