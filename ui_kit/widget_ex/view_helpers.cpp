/*
 * Builds the small widgets that views are composed of: spacers, labels, pictures, gradient strips,
 * rounded and shadowed frames, rows and columns. New widgets come back without a parent, so the
 * caller or the layout they join must take them over. Screen size and locale come from replaceable
 * sources kept in static variables and asked at each call. Rows, columns and scroll areas share
 * one path: nulls are dropped, gaps are put in, and a box layout holds the rest.
 */
#include "ui_kit/widget_ex/view_helpers.h"

#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include "foundation/util/image_ex.h"
#include "foundation/util/string_ex.h"

namespace kx {

Empty::Empty(double width, double height, QWidget* parent) : QWidget(parent) {
    // A negative height asks for a square, so Empty(8) is 8 x 8. Fractions are cut off: 7.9 gives
    // 7.
    setFixedSize(int(width), int(height < 0 ? width : height));
}

TextSpanBuilder& TextSpanBuilder::addText(const QString& text, std::optional<TextStyle> style) {
    spans_.append({text, style});
    return *this;
}

QString TextSpanBuilder::buildTextSpan() const {
    QString html;
    for (const Span& span : spans_) {
        // Escaping must come first, or the inserted line break tags would be escaped and shown as
        // text.
        const QString text = span.text.toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br/>"));
        if (!span.style) {
            html += text;
            continue;
        }
        // The text is filled in last, so a "%1" typed in it is not taken for a placeholder.
        html += QStringLiteral("<span style=\"color:%1; font-size:%2px\">%3</span>")
                    .arg(span.style->color.name(QColor::HexArgb))
                    .arg(span.style->fontSize)
                    .arg(text);
    }
    return html;
}

QLabel* TextSpanBuilder::build() const {
    auto* label = new QLabel(buildTextSpan());
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    return label;
}

QLabel* textSpanBuilder(const std::function<void(TextSpanBuilder&)>& action) {
    // The builder lives only for this call, so the action must not keep the reference. Without an
    // action the label is empty.
    TextSpanBuilder builder;
    if (action) action(builder);
    return builder.build();
}

namespace {
std::function<QSizeF()>& sizeSource() {
    static std::function<QSizeF()> source;
    return source;
}
std::function<QLocale()>& localeSource() {
    static std::function<QLocale()> source;
    return source;
}
QSizeF defaultScreenSize() {
    // Windows and screens can be queried only with a GUI application. Without one the size is the
    // default QSizeF, whose width and height are -1.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return {};
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (w->isVisible()) return w->size();
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? QSizeF(screen->size()) : QSizeF();
}
}  // namespace

// The source stays in use until it is replaced, so whatever it captures must live that long.
void ViewMetrics::setScreenSizeSource(std::function<QSizeF()> source) {
    sizeSource() = std::move(source);
}

void ViewMetrics::setPlatformLocaleSource(std::function<QLocale()> source) {
    localeSource() = std::move(source);
}

double screenWidth() {
    return (sizeSource() ? sizeSource()() : defaultScreenSize()).width();
}

double screenHeight() {
    return (sizeSource() ? sizeSource()() : defaultScreenSize()).height();
}

QLocale platformLocale() {
    return localeSource() ? localeSource()() : QLocale::system();
}

void postMarkNeedsPaint(QWidget* widget) {
    QPointer<QWidget> target(widget);
    QTimer::singleShot(0, widget, [target] {
        if (target) target->update();
    });
}

namespace {
// A picture scaled to fit its box whole, keeping its proportions, however the box is sized.
class ContainedImageLabel : public QLabel {
public:
    explicit ContainedImageLabel(QPixmap picture) : picture_(std::move(picture)) {
        setAlignment(Qt::AlignCenter);
        setPixmap(picture_);
    }
    // Reports the original picture's size, not that of the scaled copy, so that scaling does not
    // feed back into the layout.
    QSize sizeHint() const override { return picture_.size(); }
    // An invalid size sets no minimum, so a layout may shrink the label below its current pixmap.
    QSize minimumSizeHint() const override { return {}; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        const QSize room = contentsRect().size();
        if (picture_.isNull() || room.isEmpty()) return;
        // Scales from the untouched original each time, so quality does not wear off over many
        // resizes. A 200 x 100 picture in a 50 x 50 box becomes 50 x 25.
        setPixmap(picture_.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }

private:
    QPixmap picture_;
};
}  // namespace

QLabel* loadAssetImageWidget(const QString& name, const QString& package, Qt::AspectRatioMode fit) {
    if (name.isEmpty()) return nullptr;
    const QPixmap picture = QPixmap::fromImage(
        loadAssetImage(StringEx::ensurePackagePrefix(name, package, QStringLiteral("assets/png/"))));
    if (fit == Qt::KeepAspectRatio) return new ContainedImageLabel(picture);
    auto* label = new QLabel;
    label->setPixmap(picture);
    label->setScaledContents(fit == Qt::IgnoreAspectRatio);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

namespace {
class GradientStrip : public QWidget {
public:
    GradientStrip(QList<QColor> colors, bool vertical) : colors_(std::move(colors)), vertical_(vertical) {
        // A single colour is doubled, because paintEvent divides by the count less one. Three
        // colours get the stops 0, 0.5 and 1.
        if (colors_.size() == 1) colors_.append(colors_.first());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (colors_.isEmpty()) return;
        QLinearGradient g(0, 0, vertical_ ? 0 : width(), vertical_ ? height() : 0);
        for (int i = 0; i < colors_.size(); ++i) g.setColorAt(double(i) / (colors_.size() - 1), colors_[i]);
        QPainter(this).fillRect(rect(), g);
    }

private:
    QList<QColor> colors_;
    bool vertical_;
};

// Clips its one child to a rounded shape.
class RoundClip : public QWidget {
public:
    RoundClip(QWidget* child, double radius, bool topOnly)
        : child_(child), radius_(radius), topOnly_(topOnly) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(child_);
    }
    double radius() const { return radius_; }

protected:
    void resizeEvent(QResizeEvent*) override {
        QPainterPath path;
        const QRectF r = rect();
        // For the top only, the shape reaches one radius below the widget, which puts the lower
        // curves outside it. At height 100 and radius 12 it ends at 112, and the intersection
        // below cuts it back to 100.
        path.addRoundedRect(topOnly_ ? r.adjusted(0, 0, 0, radius_) : r, radius_, radius_);
        setMask(QRegion(path.toFillPolygon().toPolygon()).intersected(rect()));
    }

private:
    QWidget* child_;
    double radius_;
    bool topOnly_;
};

// Paints the white ground and lets a graphics effect add the shadow around it. The circle form has
// a fixed size and takes the view unclipped; the other form wraps the view in a RoundClip with the
// card's own radius, so its corners do not cover the rounded ones.
class Card : public QWidget {
public:
    Card(QWidget* view, double radius, bool circle, int padding) : radius_(radius), circle_(circle) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(padding, padding, padding, padding);
        layout->addWidget(circle_ ? view : new RoundClip(view, radius, false), 0, Qt::AlignCenter);
        if (circle_) setFixedSize(32, 32);
        auto* shadow = new QGraphicsDropShadowEffect(this);
        shadow->setColor(QColor(0, 0, 0, 31));
        shadow->setBlurRadius(circle_ ? 8 : 4);
        shadow->setOffset(0, 0);
        setGraphicsEffect(shadow);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        if (circle_)
            p.drawEllipse(rect());
        else
            p.drawRoundedRect(rect(), radius_, radius_);
    }

private:
    double radius_;
    bool circle_;
};
}  // namespace

QWidget* linearGradientWidget(QList<QColor> colors, bool vertical, std::optional<int> height) {
    auto* strip = new GradientStrip(std::move(colors), vertical);
    if (height) strip->setFixedHeight(*height);
    return strip;
}

QWidget* ttb() {
    return linearGradientWidget({QColor(0, 0, 0, 31), Qt::transparent}, true, 10);
}

QWidget* btt() {
    return linearGradientWidget({Qt::transparent, QColor(0, 0, 0, 31)}, true, 10);
}

QWidget* WidgetEx::shadowRadius(QWidget* view) {
    return new Card(view, 8, false, 0);
}

QWidget* WidgetEx::shadowCircle(QWidget* view, int padding) {
    return new Card(view, 16, true, padding);
}

QWidget* WidgetEx::clipRadius(QWidget* view, std::optional<double> radius, std::optional<double> topRadius) {
    // A top radius wins even when a radius is set, which matters because the radius defaults to
    // 12: passing 12 and 8 rounds the top corners by 8 and leaves the lower ones square.
    if (topRadius) return new RoundClip(view, *topRadius, true);
    if (!radius) return view;
    return new RoundClip(view, *radius, false);
}

QList<QWidget*> WidgetListEx::filterAndFillGap(const QList<QWidget*>& views, double gap,
                                               GapFactory gapWidget) {
    QList<QWidget*> present;
    // Nulls go before any gap is placed, so a missing view leaves neither a double gap nor one at
    // the edge.
    for (QWidget* v : views)
        if (v) present << v;
    if (present.size() < 2 || (!gapWidget && gap <= 0)) return present;
    QList<QWidget*> out;
    for (int i = 0; i < present.size(); ++i) {
        // The factory is called anew for each gap, since a widget can sit in one place only. With
        // a gap of 8 and no factory, a, null, b becomes a, an 8 x 8 Empty, b.
        if (i > 0) out << (gapWidget ? gapWidget() : new Empty(gap));
        out << present[i];
    }
    return out;
}

namespace {
QWidget* box(const QList<QWidget*>& views, QBoxLayout::Direction direction, Qt::Alignment crossAxis) {
    // Returns null rather than an empty widget, so a nested row or column with nothing in it is
    // dropped by the outer one, gap included.
    if (views.isEmpty()) return nullptr;
    auto* w = new QWidget;
    auto* layout = new QBoxLayout(direction, w);
    layout->setContentsMargins(0, 0, 0, 0);
    // The gaps are widgets of their own; the style's default spacing would add to them.
    layout->setSpacing(0);
    for (QWidget* v : views) layout->addWidget(v, 0, crossAxis);
    return w;
}
}  // namespace

QWidget* WidgetListEx::column(const QList<QWidget*>& views, double gap, Qt::Alignment crossAxis) {
    return box(filterAndFillGap(views, gap), QBoxLayout::TopToBottom, crossAxis);
}

QWidget* WidgetListEx::row(const QList<QWidget*>& views, double gap, GapFactory gapWidget,
                           Qt::Alignment crossAxis) {
    return box(filterAndFillGap(views, gap, std::move(gapWidget)), QBoxLayout::LeftToRight, crossAxis);
}

QScrollArea* WidgetListEx::scroll(const QList<QWidget*>& views) {
    QWidget* content = row(views);
    if (!content) return nullptr;
    auto* area = new QScrollArea;
    area->setWidget(content);
    // The content keeps its own size instead of being fitted to the area, so a row wider than the
    // area scrolls.
    area->setWidgetResizable(false);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return area;
}

std::optional<TextStyle> ObjectEx::resolveStyle(const TextOptions& o) {
    if (o.style) {
        TextStyle s = *o.style;
        if (o.fontSize) s.fontSize = *o.fontSize;
        return s;
    }
    // With nothing asked for there is no style, and text() leaves the label's font and palette
    // alone.
    if (!o.textColor && !o.fontSize) return std::nullopt;
    TextStyle s;
    // An invalid colour marks that only a size was given; text() then keeps the palette's colour.
    s.color = o.textColor.value_or(QColor());
    if (o.fontSize) s.fontSize = *o.fontSize;
    return s;
}

QLabel* ObjectEx::text(const QVariant& value, const TextOptions& options) {
    auto* label = new QLabel(value.toString());
    label->setAlignment(options.textAlign);
    label->setWordWrap(options.softWrap);
    if (const auto style = resolveStyle(options)) {
        QFont f = label->font();
        // Fractions are cut off, so a size of 13.6 gives 13 pixels.
        f.setPixelSize(int(style->fontSize));
        label->setFont(f);
        if (style->color.isValid()) {
            QPalette pal = label->palette();
            pal.setColor(QPalette::WindowText, style->color);
            label->setPalette(pal);
        }
    }
    return label;
}

}  // namespace kx
