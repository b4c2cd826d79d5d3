#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTransform>
#include <optional>

#include "foundation/geometry/matrix4.h"

namespace kx {

// Which part of an element a change notice is about.
enum class PropertyType { paint, data, state };

// The geometry of one canvas element: a local rectangle and what places it in the scene.
// Scene units are logical pixels, angles radians. Held properties are treated as frozen: a change
// is made on a copy and assigned, so snapshots and notices keep their values.
struct PaintProperty {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
    double scaleX = 1;
    double scaleY = 1;
    double skewX = 0;
    double skewY = 0;
    double angle = 0;
    bool flipX = false;
    bool flipY = false;

    bool operator==(const PaintProperty&) const = default;
    QString toString() const;

    QRectF rect() const { return QRectF(0, 0, width, height); }
    QPointF anchor() const { return QPointF(left, top); }
    // How far `to` lies from `from` when it is the same geometry moved, and nothing else: its
    // bounds are then the old ones moved by as much.
    static std::optional<QPointF> shiftBetween(const PaintProperty& from, const PaintProperty& to);
    // The map of the scene that carries `from`'s rectangle where `to` places it, when both place the
    // same rectangle and `from` can be undone; none otherwise.
    static std::optional<QTransform> mapBetween(const PaintProperty& from, const PaintProperty& to);
    // How many times paintBounds was worked out on the calling thread, for tests that count what an
    // edit of many elements costs.
    static quint64 paintBoundsOnThisThread();

    Matrix4 translateMatrix() const;
    Matrix4 rotateMatrix() const;
    Matrix4 scaleMatrix() const;
    Matrix4 flipMatrix() const;
    Matrix4 skewMatrix() const;
    // Skew first, then flip, scale, rotate and translate.
    Matrix4 operateMatrix() const;

    QRectF paintBounds() const;
    QPointF paintCenter() const;
    QPainterPath paintPath() const;
    QRectF scaleRect() const;
    Matrix4& translateToSelfCenter(Matrix4& matrix) const;
    // Scaled and skewed, unrotated, centred on paintCenter: what the selection outline shows.
    QRectF paintScaleRect() const;
    QRectF paintScaleRotateBounds() const;
    QRectF getBounds(bool exact) const { return exact ? paintBounds() : paintScaleRotateBounds(); }

    void applyTranslate(const Matrix4& matrix);
    void applyRotate(const Matrix4& matrix, bool absolute);
    void applyScale(double sx, double sy);
    // Composes an outside affine matrix into the element and re-derives the fields; the visual
    // centre lands where the matrix puts the old one. Size changes live in the scales.
    void applyScaleWithCenter(const Matrix4& matrix);
    void qrDecomposition(const Matrix4& matrix);
    void initWith(const std::optional<QRectF>& rect);
    PaintProperty copyWith() const { return *this; }
};

// An element's identity and flags.
struct PaintState {
    QString elementUuid;
    std::optional<QString> elementName;
    bool isLockRatio = true;
    bool isVisible = true;
    bool isLockOperate = false;

    PaintState();
    bool operator==(const PaintState&) const = default;
    QString toString() const;
    PaintState copyWith() const { return *this; }
};

}  // namespace kx
