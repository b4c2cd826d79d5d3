#pragma once

#include <QList>
#include <QRectF>
#include <QString>
#include <optional>

#include "canvas/element/element_painter.h"
#include "device/device_enums.h"

namespace kx {

// What the frame preview has the engraver do.
enum class PreviewMode : int {
    range = 20001,
    centerPoint = 20002,
    continueAction = 20003,
    pause = 20004,
    closed = 20005,
};

// The engraver's work area in millimetres.
struct PreviewWorkArea {
    double width = 100;
    double height = 100;
};

namespace PreviewMath {

PreviewWorkArea workArea(const std::optional<QString>& deviceName, DeviceMode mode);
// Logical pixels of the canvas in millimetres.
double mm(double logical);
// Whether the selection may be engraved as it lies.
PreviewRange rangeOf(const QRectF& bounds, const PreviewWorkArea& area, DeviceMode mode,
                     const ElementList& selected);
// The five numbers of the preview command for the range frame or the centre point.
QList<int> frameParameters(PreviewMode previewMode, int intensity, const QRectF& bounds,
                           const PreviewWorkArea& area, DeviceMode mode);

}  // namespace PreviewMath

}  // namespace kx
