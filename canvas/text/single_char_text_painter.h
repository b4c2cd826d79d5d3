#pragma once

#include <vector>

#include "canvas/text/char_text_painter.h"

namespace kx {

// Text laid out character by character in lines (columns when vertical).
class SingleCharTextPainter : public BaseTextPainter {
public:
    // Every line split into user-perceived characters, so emoji and combined marks stay whole.
    static std::vector<QString> splitCharacters(const QString& line);

    std::optional<std::vector<std::vector<CharTextPainter>>> charPainterList;

    std::shared_ptr<BaseTextPainter> clone() const override {
        return std::make_shared<SingleCharTextPainter>(*this);
    }

    void initPainter() override;
    void painterText(QPainter& canvas, const QPointF& offset) override;

protected:
    void layoutCharacters();
    void measureCharTextPainterSize();
    void measureCharTextPainterOffset();
    double italicExtra() const { return italic ? fontSize * 0.2 : 0; }
};

// Character layout that can be bent onto a circular arc; the curvature is in degrees.
class SingleCurveCharTextPainter : public SingleCharTextPainter {
public:
    double curvature = 0;
    QPointF curveCenter;

    std::shared_ptr<BaseTextPainter> clone() const override {
        return std::make_shared<SingleCurveCharTextPainter>(*this);
    }

    void initPainter() override;

    double curvePerimeter() const;
    QPointF curveRefCenter() const;
    double curveStartAngle() const;

private:
    void measureCharTextCurvature();
};

}  // namespace kx
