#pragma once

#include <QColor>
#include <QMarginsF>

#include "foundation/units/unit_num_ex.h"

namespace kx {

// Colours and sizes of the canvas chrome. Widths of one or two physical pixels are read afresh,
// so a window moved to another screen draws hairlines as hairlines.
struct CanvasStyle {
    QColor canvasAccentColor = QColor::fromRgba(0xFF00E3FF);
    QColor controlBgColor = QColor::fromRgba(0xFF333333);
    double paintInfoTextFontSize = 8;
    double paintInfoOffset = 4;
    double paintInfoRadius = 4;
    QMarginsF paintInfoPadding{4, 2, 4, 2};
    QColor paintInfoBgColor = QColor::fromRgba(0x8A000000);
    QColor paintInfoTextColor = Qt::white;
    QColor axisPrimaryColor = QColor::fromRgba(0xFF888888);
    QColor axisSecondaryColor = QColor::fromRgba(0xFFD0D0D0);
    QColor axisNormalColor = QColor::fromRgba(0xFFD0D0D0);
    QColor axisLabelColor = QColor::fromRgba(0xFF888888);
    double axisLabelFontSize = 8;
    double xAxisHeight = 20;
    double yAxisWidth = 20;
    QColor warningColor = QColor::fromRgba(0xFFEB0028);

    double axisPrimaryWidth() const { return UnitNumEx::toDpFromPx(1); }
    double axisSecondaryWidth() const { return UnitNumEx::toDpFromPx(1); }
    double axisNormalWidth() const { return UnitNumEx::toDpFromPx(1); }
    double limitLineWidth() const { return UnitNumEx::toDpFromPx(2); }
};

}  // namespace kx
