// A shown canvas whose picture a test compares with what the canvas draws without pictures.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <limits>

#include "canvas/core/canvas_delegate.h"
#include "canvas/core/canvas_view_box.h"
#include "canvas/core/canvas_widget.h"
#include "canvas/manager/canvas_element_manager.h"
#include "canvas/manager/element_picture_cache.h"
#include "test_support/wait_until.h"

namespace kx::test {

// Pixels whose grey differs by more than 64, against the inked ones: the paint bench's tolerance.
inline ::testing::AssertionResult looksAlike(const QImage& shown, const QImage& expected) {
    if (shown.size() != expected.size()) return ::testing::AssertionFailure() << "sizes differ";
    long differing = 0;
    long inked = 0;
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            const int a = qGray(shown.pixel(x, y));
            const int b = qGray(expected.pixel(x, y));
            differing += std::abs(a - b) > 64;
            inked += b < 128;
        }
    }
    if (inked < 1000) return ::testing::AssertionFailure() << "almost nothing drawn: " << inked;
    if (differing * 100 >= inked)
        return ::testing::AssertionFailure() << differing << " of " << inked << " inked pixels differ";
    return ::testing::AssertionSuccess();
}

struct ShownCanvas {
    CanvasDelegate canvas;
    CanvasWidget widget{&canvas};

    ShownCanvas() {
        widget.resize(640, 480);
        widget.show();
    }
    CanvasElementManager& elements() { return canvas.canvasElementManager(); }
    ElementPictureCache& pictures() { return elements().pictureCache(); }
    // The view at rest and every costly element shown from its sharp picture.
    bool settle() {
        return waitUntil([&] { return !canvas.canvasViewBox().isAnimating() && pictures().isSettled(); });
    }
    QImage shown() { return widget.grab(canvas.canvasViewBox().canvasBounds().toRect()).toImage(); }
    // What the canvas shows when it draws every element itself.
    QImage drawnDirectly() {
        const qint64 cost = pictures().costlyPaintCost();
        pictures().setCostlyPaintCost(std::numeric_limits<qint64>::max());
        const QImage image = shown();
        pictures().setCostlyPaintCost(cost);
        return image;
    }
    void add(const ElementPtr& element) {
        elements().addElement(element);
        elements().clearSelectedElement();
    }
    QPoint viewPointOf(const ElementPtr& element) {
        return canvas.canvasViewBox().toViewPoint(element->elementsBounds()->center()).toPoint();
    }
};

}  // namespace kx::test
