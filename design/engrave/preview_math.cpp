/*
 * Turns a selection's bounds, given in logical canvas pixels, into the numbers and verdict the
 * frame preview works with. Lengths go through mm() and then JobGcodeMath::intPart, so a hair of
 * floating-point error does not cost a whole millimetre. Nothing is kept between calls; the caller
 * passes in the work area and the mode.
 */
#include "design/engrave/preview_math.h"

#include "design/engrave/job_gcode_assembler.h"
#include "device/engraver_model.h"
#include "foundation/units/i_unit.h"
#include "project/bean/element_bean.h"
#include "project/element/kx_element_mixin.h"

namespace kx {

namespace {

constexpr int kStrokeStyle = 1;

}  // namespace

namespace PreviewMath {

PreviewWorkArea workArea(const std::optional<QString>& deviceName, DeviceMode mode) {
    const double width = EngraverModel::workAreaMm(deviceName);
    return {width, mode == DeviceMode::DEVICE_MODE_XY ? width : 1000};
}

double mm(double logical) {
    return mmUnit.toUnitFromDp(logical);
}

PreviewRange rangeOf(const QRectF& bounds, const PreviewWorkArea& area, DeviceMode mode,
                     const ElementList& selected) {
    // The far edges are rounded up before the comparison: on a width of 100, a right edge at
    // 100.005 mm gives 100 and fits, one at 100.02 mm gives 101 and does not.
    if (bounds.left() < -0.01 || bounds.top() < -0.01 ||
        JobGcodeMath::intPart(mm(bounds.right()) + 0.99) > area.width ||
        JobGcodeMath::intPart(mm(bounds.bottom()) + 0.99) > area.height) {
        return PreviewRange::outsideWorkArea;
    }
    if (mode == DeviceMode::DEVICE_MODE_XY) return PreviewRange::inRange;
    // A stroked element is reported ahead of the count, so two elements with one stroked give
    // strokedOnRoller.
    for (const auto& element : selected) {
        const auto* bound = dynamic_cast<const KXElementMixin*>(element.get());
        const ElementBean* bean = bound ? bound->elementBean() : nullptr;
        if (bean && bean->mtype != ElementKind::bitmap && bean->paintStyle == kStrokeStyle)
            return PreviewRange::strokedOnRoller;
    }
    return selected.size() > 1 ? PreviewRange::severalOnRoller : PreviewRange::inRange;
}

QList<int> frameParameters(PreviewMode previewMode, int intensity, const QRectF& bounds,
                           const PreviewWorkArea& area, DeviceMode mode) {
    if (previewMode == PreviewMode::centerPoint) {
        // The flip uses the width because the height is 1000 outside XY mode: at width 100, a
        // centre 30 mm down becomes 70.
        const QPointF c = bounds.center();
        return {intensity, JobGcodeMath::intPart(mm(c.x())), JobGcodeMath::intPart(area.width - mm(c.y())), 0,
                0};
    }
    // The engraver's y axis points up from the bottom edge of a work area as high as it is wide.
    const int y =
        mode == DeviceMode::DEVICE_MODE_XY ? JobGcodeMath::intPart(area.width - mm(bounds.bottom())) : 0;
    return {intensity, JobGcodeMath::intPart(mm(bounds.left())), y, JobGcodeMath::intPart(mm(bounds.width())),
            JobGcodeMath::intPart(mm(bounds.height()))};
}

}  // namespace PreviewMath

}  // namespace kx
