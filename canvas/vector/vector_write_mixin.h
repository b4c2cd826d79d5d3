#pragma once

#include <QPointF>
#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "canvas/vector/vector_point.h"
#include "canvas/vector/vector_units.h"

namespace kx {

// Sampling and merging shared by the vector writers: a contour's samples are merged into near-straight
// runs and only the contour's start and the end of each run reach the concrete writer.
class VectorWriteMixin {
public:
    virtual ~VectorWriteMixin() = default;

    int fractionDigits = 2;
    // Largest arc height still replaced by a straight run: 0.02 mm.
    double lineTolerance = VectorUnits::dpFromMm(0.02);
    double sampleStep = 0.025;
    std::optional<std::string> textBuffer;
    std::optional<int> lastContourIndex;
    // The current run: its first and its latest point.
    std::vector<VectorPoint> pointList;

    // One sample; `ratio` is the distance along the contour over its length (1 at its end).
    void appendPoint(int contourIndex, QPointF position, double ratio, double angle);
    bool isPointInLine(const VectorPoint& point, const VectorPoint& first) const;
    void handleAndClearPointList();
    std::string& initStringBuffer();
    // The text written so far; none when nothing was ever written.
    std::optional<QString> getVectorString() const;

    virtual void onWritePoint(const VectorPoint& point) = 0;

protected:
    virtual void onContourStart() {}
    virtual void onContourEnd() {}
    void appendNumber(std::string& out, double value) const;

private:
    void checkEnd(double ratio);
};

}  // namespace kx
