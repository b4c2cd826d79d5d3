#pragma once

#include <QList>
#include <QRectF>
#include <QString>
#include <optional>

#include "canvas/element/element_painter.h"
#include "device/device_enums.h"

namespace kx {

namespace PreviewMode {
inline constexpr int range = 20001;
inline constexpr int centerPoint = 20002;
inline constexpr int continueAction = 20003;
inline constexpr int pause = 20004;
inline constexpr int closed = 20005;
}  // namespace PreviewMode

// The engraver's work area in millimetres.
struct PreviewWorkArea {
    double width = 100;
    double height = 100;
};

namespace PreviewMath {

PreviewWorkArea workArea(const std::optional<QString>& deviceName, DeviceMode mode);
// Logical pixels of the canvas in millimetres.
double mm(double logical);
// 0 in range, 1 outside the work area, 2 a stroked element in a roller mode, 3 several elements in
// a roller mode.
int rangeOf(const QRectF& bounds, const PreviewWorkArea& area, DeviceMode mode, const ElementList& selected);
// The five numbers of the preview command for the range frame or the centre point.
QList<int> frameParameters(int previewMode, int intensity, const QRectF& bounds, const PreviewWorkArea& area,
                           DeviceMode mode);

}  // namespace PreviewMath

}  // namespace kx
