#pragma once

#include <optional>

#include "canvas/text/base_text_painter.h"
#include "foundation/geometry/matrix4.h"

namespace kx {

// Straight text laid out as one block, horizontal or turned by 90 degrees.
class NormalTextPainter : public BaseTextPainter {
public:
    // Room around the text inside its box: 10 in each direction, the text 6 from the left, 4 from the top.
    static constexpr double boxPadding = 10;
    static constexpr double textLeft = 6;
    static constexpr double textTop = 4;

    std::shared_ptr<LaidOutText> textLayout;
    std::optional<Matrix4> verticalMatrix;

    std::shared_ptr<BaseTextPainter> clone() const override {
        return std::make_shared<NormalTextPainter>(*this);
    }
    void initPainter() override;
    void painterText(QPainter& canvas, const QPointF& offset) override;
};

}  // namespace kx
