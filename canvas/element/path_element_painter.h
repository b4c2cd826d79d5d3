#pragma once

#include "canvas/element/element_painter.h"

namespace kx {

// An element drawn from an outline in its local frame; the project model's path elements derive from it.
class PathElementPainter : public ElementPainter {
public:
    std::optional<QPainterPath> path;

    void onPaintingSelf(QPainter& canvas, const PaintMeta& paintMeta) override;
    qint64 paintCost() const override { return path ? std::max<qint64>(1, path->elementCount()) : 1; }
    std::function<void(QPainter&)> paintingOffThread(const PaintMeta& paintMeta) override;
    std::optional<QPainterPath> operatePath() const { return transformElementOperatePath(path); }
    std::optional<QPainterPath> elementOutputPath() const override { return operatePath(); }

protected:
    ElementPtr newOfSameKind() const override;

private:
    // The outline as drawn: the path under the operate matrix, even-odd filled.
    const QPainterPath& paintedShape() const;

    // Mapping the path anew for every frame costs more than drawing it; the mapped path is kept
    // while the path and the property are the ones it was made from.
    struct ShapeCache {
        std::optional<PaintProperty> property;
        QPainterPath source;
        QPainterPath shape;
    };
    mutable std::optional<ShapeCache> shapeCache_;
};

// An element showing a picture; the project model keeps the filtered picture in `image`.
class ImageElementPainter : public ElementPainter {
public:
    QImage image;

    void onPaintingSelf(QPainter& canvas, const PaintMeta& paintMeta) override;
    qint64 paintCost() const override {
        return std::max<qint64>(1, qint64(image.width()) * image.height() / 16);
    }
    std::function<void(QPainter&)> paintingOffThread(const PaintMeta& paintMeta) override;
    // Draws the picture stretched over the local rectangle under the operate matrix; the project
    // model's image element may draw differently.
    virtual void onPaintingImage(QPainter& canvas);

protected:
    ElementPtr newOfSameKind() const override;
};

}  // namespace kx
