#pragma once

#include <QColor>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <QTextLayout>
#include <memory>
#include <optional>

#include "foundation/paint/paint.h"

namespace kx {

enum class TextAlign { left, right, center, justify, start, end };

// The settings one laid-out text is built from.
struct TextStyleSettings {
    std::optional<QString> fontFamily;
    QColor color = Qt::black;
    PaintingStyle paintStyle = PaintingStyle::fill;
    double fontSize = 14;
    double letterSpacing = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool lineThrough = false;
    TextAlign textAlign = TextAlign::start;
    std::optional<double> lineHeight;
};

// A text laid out once, without a width limit, ready to be drawn at any point.
class LaidOutText {
public:
    LaidOutText(const QString& text, const TextStyleSettings& settings);

    double width() const { return width_; }
    double height() const { return height_; }
    void paint(QPainter& canvas, const QPointF& offset) const;

    static QFont fontFor(const TextStyleSettings& settings);

private:
    std::unique_ptr<QTextLayout> layout_;
    TextStyleSettings settings_;
    double width_ = 0;
    double height_ = 0;
};

// Lays a text out once, measures the box it occupies and draws it into that box.
class BaseTextPainter {
public:
    static inline const QString defaultFontFamily = QStringLiteral("Lato");

    virtual ~BaseTextPainter() = default;

    std::optional<QString> text;
    std::optional<QString> fontFamily;
    int orientation = 0;  // 0 horizontal, 1 vertical
    QColor color = Qt::black;
    PaintingStyle paintStyle = PaintingStyle::fill;
    double fontSize = 14;
    std::optional<double> letterSpacing;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool lineThrough = false;
    TextAlign textAlign = TextAlign::start;
    Qt::LayoutDirection textDirection = Qt::LeftToRight;
    std::optional<double> lineHeight;
    QRectF bounds;

    virtual std::shared_ptr<BaseTextPainter> clone() const = 0;
    virtual void initPainter() = 0;
    // Draws the text with the top-left of its bounds at the offset.
    virtual void painterText(QPainter& canvas, const QPointF& offset) = 0;
    bool isLaidOut() const { return laidOut_; }

    TextStyleSettings settings() const;
    std::shared_ptr<LaidOutText> createBaseTextPainter(const QString& value) const;
    static std::shared_ptr<LaidOutText> createTextPainter(const QString& value,
                                                          const TextStyleSettings& settings);

protected:
    bool laidOut_ = false;
};

}  // namespace kx
