#pragma once

#include <QColor>
#include <QList>
#include <QLocale>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>

#include "foundation/config/global_theme.h"

class QLabel;
class QScrollArea;

namespace kx {

// A box of a fixed size that shows nothing: the placeholder where no view is to be shown, and
// the gap between list entries.
class Empty : public QWidget {
    Q_OBJECT
public:
    explicit Empty(double width = 0, double height = -1, QWidget* parent = nullptr);
    QSize sizeHint() const override { return size(); }
};

// Rich text built span by span.
class TextSpanBuilder {
public:
    TextSpanBuilder& addText(const QString& text, std::optional<TextStyle> style = std::nullopt);
    // The spans as rich text.
    QString buildTextSpan() const;
    QLabel* build() const;

private:
    struct Span {
        QString text;
        std::optional<TextStyle> style;
    };
    QList<Span> spans_;
};
QLabel* textSpanBuilder(const std::function<void(TextSpanBuilder&)>& action);

// The window metrics that views read, afresh at every call. Tests and the application may
// replace the sources; an empty function restores the default (the first visible window's
// size, else the primary screen's; the system locale).
namespace ViewMetrics {
void setScreenSizeSource(std::function<QSizeF()> source);
void setPlatformLocaleSource(std::function<QLocale()> source);
}  // namespace ViewMetrics
double screenWidth();
double screenHeight();
QLocale platformLocale();
// Always false: the program runs on desktops only.
constexpr bool isMobile() {
    return false;
}

// Repaints the widget once the current events are handled, if it is still there.
void postMarkNeedsPaint(QWidget* widget);

// A PNG asset ("assets/png/" and the package prefix added when missing); null for an empty name.
QLabel* loadAssetImageWidget(const QString& name, const QString& package = {},
                             Qt::AspectRatioMode fit = Qt::KeepAspectRatio);
// A strip filled with a gradient from left to right, or top to bottom when vertical.
QWidget* linearGradientWidget(QList<QColor> colors, bool vertical = false, std::optional<int> height = {});
// 10 high: black at 12 % to transparent (below a top bar), and the reverse (above a bottom bar).
QWidget* ttb();
QWidget* btt();

namespace WidgetEx {
// A white card of radius 8 with a soft shadow, the view clipped to its corners and centred.
QWidget* shadowRadius(QWidget* view);
// A white 32 x 32 circle with a shadow, the view centred inside with the padding.
QWidget* shadowCircle(QWidget* view, int padding = 0);
// The view clipped to rounded corners: all by radius, or only the top two by topRadius. A
// radius that is explicitly absent and no topRadius leave the view as it is.
QWidget* clipRadius(QWidget* view, std::optional<double> radius = 12, std::optional<double> topRadius = {});
}  // namespace WidgetEx

namespace WidgetListEx {
using GapFactory = std::function<QWidget*()>;
// The present views with a separator between every two: a view from the gap factory when
// given, else an Empty of gap x gap. Empty when no view is present.
QList<QWidget*> filterAndFillGap(const QList<QWidget*>& views, double gap = 0, GapFactory gapWidget = {});
// Null when no view is present.
QWidget* column(const QList<QWidget*>& views, double gap = 0, Qt::Alignment crossAxis = Qt::AlignHCenter);
QWidget* row(const QList<QWidget*>& views, double gap = 0, GapFactory gapWidget = {},
             Qt::Alignment crossAxis = Qt::AlignVCenter);
// A horizontally scrolling row of minimum width.
QScrollArea* scroll(const QList<QWidget*>& views);
}  // namespace WidgetListEx

namespace ObjectEx {
struct TextOptions {
    std::optional<TextStyle> style;
    std::optional<double> fontSize;
    std::optional<QColor> textColor;
    Qt::Alignment textAlign = Qt::AlignLeft | Qt::AlignVCenter;
    bool softWrap = true;
};
// A given style wins; a font size replaces the style's; without a style, colour and size make
// one; the colour is ignored whenever a style is given.
std::optional<TextStyle> resolveStyle(const TextOptions& options);
QLabel* text(const QVariant& value, const TextOptions& options = {});
}  // namespace ObjectEx

}  // namespace kx
