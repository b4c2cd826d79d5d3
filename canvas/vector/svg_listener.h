#pragma once

#include <QByteArray>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace kx {

// A 2-D transform carried as a 4x4 matrix, column by column.
using SvgMatrix4 = std::array<double, 16>;

// Blend modes in the order their indices are written.
enum class SvgBlendMode {
    clear,
    src,
    dst,
    srcOver,
    dstOver,
    srcIn,
    dstIn,
    srcOut,
    dstOut,
    srcATop,
    dstATop,
    xor_,
    plus,
    modulate,
    screen,
    overlay,
    darken,
    lighten,
    colorDodge,
    colorBurn,
    hardLight,
    softLight,
    difference,
    exclusion,
    multiply,
    hue,
    saturation,
    color,
    luminosity
};

enum class SvgPaintStyle { fill, stroke };
enum class SvgStrokeCap { butt, round, square };
enum class SvgStrokeJoin { miter, round, bevel };

struct SvgPaint {
    SvgBlendMode blendMode = SvgBlendMode::srcOver;
    quint32 color = 0xFF000000;
    SvgPaintStyle style = SvgPaintStyle::fill;
    SvgStrokeCap strokeCap = SvgStrokeCap::butt;
    SvgStrokeJoin strokeJoin = SvgStrokeJoin::miter;
    double strokeMiterLimit = 4;
    double strokeWidth = 0;

    bool operator==(const SvgPaint&) const = default;
};

enum SvgTextDecoration { svgUnderline = 1, svgOverline = 2, svgLineThrough = 4 };
enum class SvgTextDecorationStyle { solid, double_, dotted, dashed, wavy };

struct SvgTextConfig {
    QString text;
    std::optional<QString> fontFamily;
    double fontSize = 16;
    double xAnchorMultiplier = 0;  // 0 start, 0.5 middle, 1 end
    int fontWeight = 400;          // 100 to 900
    int decoration = 0;            // SvgTextDecoration bits
    SvgTextDecorationStyle decorationStyle = SvgTextDecorationStyle::solid;
    quint32 decorationColor = 0xFF000000;
};

struct SvgTextPosition {
    std::optional<double> x;
    std::optional<double> y;
    std::optional<double> dx;
    std::optional<double> dy;
    bool reset = false;
    std::optional<SvgMatrix4> transform;
};

// The box of one text run laid out on one line, and its baseline below the box's top.
struct SvgTextBox {
    double width = 0;
    double height = 0;
    double baseline = 0;
};

// Measures a run in the font its config names (a rough estimate without a GUI application). Fonts
// belong to the UI thread: a decoder on a worker is handed the boxes (SvgListener::measureText).
SvgTextBox measureSvgText(const SvgTextConfig& config);

// A drawn path, one text run in one paint, or the encoded bytes of an embedded image.
using SvgDrawItem = std::variant<QPainterPath, SvgTextConfig, QByteArray>;

// Turns the decoder's drawing instructions into drawn items. Ids refer to what earlier instructions
// created; an instruction naming an id that does not exist is refused (false), which ends decoding.
class SvgListener {
public:
    using DrawElement =
        std::function<void(const SvgDrawItem& item, const std::optional<QString>& svgPathData,
                           const std::optional<SvgPaint>& paint, const std::optional<QRectF>& bounds)>;

    DrawElement onDrawElement;
    // The box of a text run; measureSvgText when unset.
    std::function<SvgTextBox(const SvgTextConfig&)> measureText;

    std::vector<SvgPaint> paints;
    std::vector<QPainterPath> paths;
    std::vector<std::string> pathStrings;
    std::optional<int> currentPath;
    std::vector<SvgTextConfig> textConfigs;
    std::vector<SvgTextPosition> textPositions;
    std::map<int, QByteArray> images;
    std::optional<double> textX;
    double textY = 0;
    std::optional<SvgMatrix4> textTransform;

    // fillRule 0 non-zero, 1 even-odd.
    void onPathStart(int fillRule);
    void onPathMoveTo(double x, double y);
    void onPathLineTo(double x, double y);
    void onPathCubicTo(double x1, double y1, double x2, double y2, double x3, double y3);
    void onPathClose();
    void onPathFinished();
    // Index-coded paint: blend mode, ARGB colour, style 0 fill / 1 stroke, cap and join (0 default, 1 round,
    // 2 square or bevel), miter limit and stroke width (4 and 0 keep the defaults).
    void onPaint(int blendMode, quint32 color, int style, int shaderId, int cap, int join, double miterLimit,
                 double strokeWidth);
    bool onDrawPath(int pathId, int paintId, int patternId);
    void onImage(int imageId, int format, const QByteArray& bytes);
    bool onDrawImage(int imageId, double x, double y, double width, double height,
                     const std::optional<SvgMatrix4>& transform);
    // weightIndex 0..8 for 100..900; decoration bits 1 underline, 2 overline, 4 line-through;
    // decorationStyle 0..4 solid, double, dotted, dashed, wavy.
    void onTextConfig(const QString& text, const std::optional<QString>& fontFamily, double fontSize,
                      double xAnchorMultiplier, int weightIndex, int decoration, int decorationStyle,
                      quint32 decorationColor);
    void onTextPosition(const SvgTextPosition& position);
    bool onUpdateTextPosition(int positionId);
    bool onDrawText(int textId, std::optional<int> fillId, std::optional<int> strokeId,
                    std::optional<int> patternId);

private:
    QPainterPath* current();
};

}  // namespace kx
