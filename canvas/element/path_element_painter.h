#pragma once

#include "canvas/element/element_painter.h"

namespace kx {

// An element drawn from an outline in its local frame; the project model's path elements derive from it.
class PathElementPainter : public ElementPainter {
public:
    PathElementPainter() = default;
    ~PathElementPainter() override;

    std::optional<QPainterPath> path;

    void onPaintingSelf(QPainter& canvas, const PaintMeta& paintMeta) override;
    qint64 paintCost() const override { return path ? std::max<qint64>(1, path->elementCount()) : 1; }
    std::function<void(QPainter&)> paintingOffThread(const PaintMeta& paintMeta) override;
    std::optional<QPainterPath> operatePath() const { return transformElementOperatePath(path); }
    std::optional<QPainterPath> elementOutputPath() const override { return operatePath(); }

    // The outlines kept for the screen by all path elements together, and the bytes they are taken
    // to hold with what the raster engine attaches to a drawn path.
    static qsizetype keptShapeCount();
    static qint64 keptShapeBytes();
    // Above it the outlines drawn least recently are dropped; a test may lower it.
    static constexpr qint64 defaultKeptShapeBudget = qint64(64) << 20;
    static void setKeptShapeBudget(qint64 bytes);
    // Test seam: the outlines mapped from a path on this thread, kept or not.
    static quint64 shapesMappedOnThisThread();

protected:
    ElementPtr newOfSameKind() const override;

private:
    friend struct KeptShapes;

    // The outline as drawn: the path under the operate matrix, even-odd filled.
    QPainterPath mappedShape() const;
    // The kept outline when it is still the one the path and the property give, else none.
    std::optional<QPainterPath> keptShape() const;
    // The outline for this drawing; one for a frame of the screen is kept for the next.
    QPainterPath shapeToDraw(const PaintMeta& paintMeta) const;
    void dropKeptShape() const;

    // Mapping the path anew for every frame of the screen costs more than drawing it; the mapped path
    // is kept while the path and the property are the ones it was made from. Drawn once for a
    // picture, a preview or a job, it is not kept: with what the raster engine attaches to it once
    // drawn, a kept outline takes several times the path, and a large design holds its picture
    // instead. Only the UI thread keeps outlines, within a budget for all path elements together.
    struct ShapeCache {
        std::optional<PaintProperty> property;
        QPainterPath source;
        QPainterPath shape;
        qint64 bytes = 0;
    };
    mutable std::optional<ShapeCache> shapeCache_;
    // In the list of kept outlines, most recently drawn first.
    mutable const PathElementPainter* keptPrev_ = nullptr;
    mutable const PathElementPainter* keptNext_ = nullptr;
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
