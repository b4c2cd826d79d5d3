#pragma once

#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QRectF>
#include <QSizeF>
#include <QVariantAnimation>
#include <limits>
#include <memory>

#include "foundation/geometry/matrix4.h"

namespace kx {

class CanvasDelegate;

// Where the canvas lies in its view and the one matrix mapping the scene onto the canvas area.
// The matrix only holds a scale and a translation.
class CanvasViewBox {
public:
    static constexpr int animationMs = 300;

    explicit CanvasViewBox(CanvasDelegate* canvasDelegate);
    ~CanvasViewBox();

    const QRectF& paintBounds() const { return paintBounds_; }
    const QRectF& canvasBounds() const { return canvasBounds_; }
    const Matrix4& canvasMatrix() const { return canvasMatrix_; }
    bool isCanvasBoxInitialize() const;

    double minScaleX = 0.1, minScaleY = 0.1, maxScaleX = 10, maxScaleY = 10;
    double minTranslateX = -std::numeric_limits<double>::infinity();
    double minTranslateY = -std::numeric_limits<double>::infinity();
    double maxTranslateX = std::numeric_limits<double>::infinity();
    double maxTranslateY = std::numeric_limits<double>::infinity();

    void updatePaintBounds(const QSizeF& size);

    double scaleX() const { return canvasMatrix_(0, 0); }
    double scaleY() const { return canvasMatrix_(1, 1); }
    double translateX() const { return canvasMatrix_(0, 3); }
    double translateY() const { return canvasMatrix_(1, 3); }
    QPointF originOffset() const { return canvasBounds_.topLeft(); }
    Matrix4 originMatrix() const { return Matrix4::translation(originOffset().x(), originOffset().y()); }
    QPointF sceneOrigin() const { return toViewPoint(QPointF()); }
    QRectF canvasVisibleBounds() const { return toSceneRect(canvasBounds_); }

    QPointF toViewPoint(const QPointF& scene) const;
    QPointF toScenePoint(const QPointF& view) const;
    QRectF toViewRect(const QRectF& scene) const;
    QRectF toSceneRect(const QRectF& view) const;

    // Completes with true when the matrix reaches the target; an interrupted animation's future
    // completes when the change that interrupted it does.
    QFuture<bool> changeMatrix(Matrix4 target, bool animate = true);
    bool isAnimating() const { return animation_ != nullptr; }
    QFuture<bool> scaleTo(double sx, double sy);
    // Refused at the limits; otherwise the factors are first cut to what the limits allow, so the
    // pivot keeps its place in the view.
    QFuture<bool> scaleBy(bool animate, const QPointF& scenePivot, double sx, double sy);
    QFuture<bool> translateBy(double dx, double dy);
    QFuture<bool> translateTo(double x, double y);

private:
    void limitMatrix(Matrix4& target) const;
    void stopAnimation();

    CanvasDelegate* canvasDelegate_;
    QRectF paintBounds_;
    QRectF canvasBounds_;
    Matrix4 canvasMatrix_;
    QPointer<QVariantAnimation> animation_;
    std::shared_ptr<QPromise<bool>> matrixCompleter_;
};

}  // namespace kx
