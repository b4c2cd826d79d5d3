#pragma once

#include <QPainter>
#include <QSizeF>
#include <functional>
#include <memory>
#include <optional>

namespace kx {

// Draws a decoration's callback at the box's offset with the box's size.
class PaintBoxPainter {
public:
    using Draw = std::function<void(QPainter&, const QSizeF&)>;

    PaintBoxPainter(Draw draw, std::function<void()> onChanged)
        : draw_(std::move(draw)), onChanged_(std::move(onChanged)) {}

    // Zero size when the box has none.
    void paint(QPainter& canvas, const QPointF& offset, std::optional<QSizeF> size) const;
    const std::function<void()>& onChanged() const { return onChanged_; }

private:
    Draw draw_;
    std::function<void()> onChanged_;
};

// A view background drawn by a callback, such as the custom backdrop of the canvas icon buttons.
class PaintDecoration {
public:
    explicit PaintDecoration(PaintBoxPainter::Draw draw) : draw_(std::move(draw)) {}

    std::unique_ptr<PaintBoxPainter> createBoxPainter(std::function<void()> onChanged = {}) const {
        return std::make_unique<PaintBoxPainter>(draw_, std::move(onChanged));
    }

private:
    PaintBoxPainter::Draw draw_;
};

}  // namespace kx
