/*
 * Thins a contour's samples while they arrive. appendPoint holds the current run as its first and
 * latest point and replaces the latest as long as the run stays nearly straight; a sample that
 * bends too far has the run's end written and begins a new run. A ratio of 1 flushes the run and
 * ends the contour.
 */
#include "canvas/vector/vector_write_mixin.h"

#include <cmath>

#include "canvas/vector/vector_number_text.h"

namespace kx {

void VectorWriteMixin::appendPoint(int contourIndex, QPointF position, double ratio, double angle) {
    VectorPoint p{position, angle, VectorPoint::typeMove};
    if (!pointList.empty() && lastContourIndex == contourIndex) {
        p.type = VectorPoint::typeLine;
        if (pointList.size() == 1) {
            pointList.push_back(p);
        } else if (isPointInLine(p, pointList.front())) {
            pointList.back() = p;
        } else {
            handleAndClearPointList();
            pointList.push_back(p);
        }
    } else {
        // The old run is flushed before the number changes and the start hook runs, so its end is
        // written ahead of anything from the new contour.
        handleAndClearPointList();
        lastContourIndex = contourIndex;
        pointList.push_back(p);
        onContourStart();
        onWritePoint(p);
    }
    checkEnd(ratio);
}

bool VectorWriteMixin::isPointInLine(const VectorPoint& point, const VectorPoint& first) const {
    // tan(Δ/4)·d/2 is the height of a circular arc turning by Δ over a chord d.
    const double delta = std::fabs(point.angle - first.angle);
    const double d =
        std::hypot(point.position.x() - first.position.x(), point.position.y() - first.position.y());
    // The default tolerance is about 0.126 pixels: over a chord of 2 a turn of 0.4 rad gives a
    // height of 0.100 and stays in the run, while 0.6 rad gives 0.151 and ends it.
    return std::fabs(std::tan(delta / 4) * d / 2) < lineTolerance;
}

void VectorWriteMixin::handleAndClearPointList() {
    if (pointList.size() > 1) onWritePoint(pointList.back());
    pointList.clear();
}

std::string& VectorWriteMixin::initStringBuffer() {
    if (!textBuffer) textBuffer.emplace();
    return *textBuffer;
}

std::optional<QString> VectorWriteMixin::getVectorString() const {
    if (!textBuffer) return std::nullopt;
    return QString::fromLatin1(*textBuffer);
}

void VectorWriteMixin::appendNumber(std::string& out, double value) const {
    VectorNumberText::appendDigits(out, value, fractionDigits);
}

void VectorWriteMixin::checkEnd(double ratio) {
    if (ratio >= 1) {
        handleAndClearPointList();
        onContourEnd();
    }
}

}  // namespace kx
