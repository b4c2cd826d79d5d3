#pragma once

#include <QRectF>
#include <QSizeF>
#include <optional>

namespace kx {

// Geometry of the crop area in view units. The two variants differ only in the initial area: one for a
// picture that fills the editor's width, one for a picture that fills its height.
class Calculator {
public:
    static constexpr double kMinSize = 40;

    virtual ~Calculator() = default;
    virtual QRectF initialCropRect(QSizeF viewport, const QRectF& imageRect, double aspectRatio,
                                   double initialSize) const = 0;

    // Corner moves by (dx, dy) of crop rectangle c inside image rectangle i, with an optional width / height.
    QRectF moveTopLeft(const QRectF& c, const QRectF& i, double dx, double dy,
                       std::optional<double> ratio) const;
    QRectF moveTopRight(const QRectF& c, const QRectF& i, double dx, double dy,
                        std::optional<double> ratio) const;
    QRectF moveBottomLeft(const QRectF& c, const QRectF& i, double dx, double dy,
                          std::optional<double> ratio) const;
    QRectF moveBottomRight(const QRectF& c, const QRectF& i, double dx, double dy,
                           std::optional<double> ratio) const;
    // Moves without changing the size, kept inside i; when c is wider than i its right edge wins.
    QRectF moveRect(const QRectF& c, const QRectF& i, double dx, double dy) const;
};

class HorizontalCalculator : public Calculator {
public:
    QRectF initialCropRect(QSizeF viewport, const QRectF& imageRect, double aspectRatio,
                           double initialSize) const override;
};

class VerticalCalculator : public Calculator {
public:
    QRectF initialCropRect(QSizeF viewport, const QRectF& imageRect, double aspectRatio,
                           double initialSize) const override;
};

}  // namespace kx
