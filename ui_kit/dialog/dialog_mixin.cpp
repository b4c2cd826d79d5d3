/*
 * Builds the panels and title rows of the dialogs and places each panel inside its route. A
 * builder wraps its content in a DialogPanel, which paints the background, and puts that into a
 * ShellFrame, which fills the route and sets the panel's geometry by a rule given to it. The rules
 * for centre, bottom and right placement are plain functions of sizes. Title buttons and the
 * pulled-back sheet close their dialog through closeDialogIf(), which finds the route from a
 * widget inside it.
 */
#include "ui_kit/dialog/dialog_mixin.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "foundation/paint/backdrop_blur.h"
#include "ui_kit/dialog/dialog_buttons.h"
#include "ui_kit/dialog/dialog_page_route.h"
#include "ui_kit/view/pull_back_widget.h"

namespace kx {

namespace {

// Wrapped text gets taller as it gets narrower, so the height is asked for the width the panel
// will really have; sizeHint() serves widgets whose height does not depend on width.
int preferredHeight(const QWidget* w, int width) {
    return w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
}

// A transparent layer over the whole route that places one panel by a rule of its own.
class ShellFrame : public QWidget {
public:
    using Place = std::function<QRect(const ShellFrame*)>;
    // Reparenting makes the frame the panel's owner, so a rule may hold the panel as a raw pointer
    // for as long as the frame lives.
    ShellFrame(QWidget* panel, Place place) : panel_(panel), place_(std::move(place)) {
        panel_->setParent(this);
    }
    QWidget* panel() const { return panel_; }

protected:
    void resizeEvent(QResizeEvent*) override { relayout(); }
    bool event(QEvent* e) override {
        // A LayoutRequest arrives when the panel's size hint changes, for example after its
        // content grew. Show is needed because a rule may read the window's size, and the frame is
        // built before it belongs to a window.
        if (e->type() == QEvent::LayoutRequest || e->type() == QEvent::Show) relayout();
        return QWidget::event(e);
    }

private:
    void relayout() { panel_->setGeometry(place_(this)); }
    QWidget* panel_;
    Place place_;
};

QWidget* column(const QList<QWidget*>& children, bool topAligned = false) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (QWidget* child : children)
        if (child) layout->addWidget(child);
    // The stretch takes the spare height, so in a panel taller than its content the children stay
    // at the top instead of spreading out.
    if (topAligned) layout->addStretch(1);
    return box;
}

QLabel* titleLabel(const QString& title, int weight) {
    auto* label = new QLabel(title);
    QFont f = label->font();
    f.setPixelSize(16);
    f.setWeight(QFont::Weight(weight));
    label->setFont(f);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, KitColors::accent);
    label->setPalette(pal);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return label;
}

}  // namespace

DialogPanel::DialogPanel(QWidget* child, QMargins padding, double opacity, int radius, bool topCornersOnly,
                         QWidget* parent)
    : QWidget(parent), child_(child), opacity_(opacity), radius_(radius), topCornersOnly_(topCornersOnly) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding);
    layout->setSpacing(0);
    if (child_) layout->addWidget(child_);
}

void DialogPanel::setBlurSigma(std::optional<double> sigma) {
    blurSigma_ = sigma;
    // Dropped at once, so a picture blurred with the former sigma is not painted while the new one
    // is pending.
    backdrop_ = QImage();
    takeBackdropLater();
}

void DialogPanel::takeBackdrop() {
    // Cleared first, so a call made ahead of the timer also cancels the pending one, which checks
    // this flag.
    backdropQueued_ = false;
    if (!blurSigma_ || size().isEmpty()) {
        backdrop_ = QImage();
        return;
    }
    // Behind the panel is what lies under its dialog: the window and the dialogs below. The
    // barrier is added when painting, so it follows the route's colour.
    QWidget* root = window();
    // The whole route is left out of the picture, not just the panel; a panel outside a route
    // leaves out itself.
    const QWidget* above = DialogPageRoute::of(this);
    if (!above) above = this;
    const QRect area(mapTo(root, QPoint(0, 0)), size());
    backdrop_ = BackdropBlur::blurred(BackdropBlur::beneath(root, above, area), *blurSigma_);
    update();
}

// Joins requests into one grab: a setGeometry() that both moves and resizes the panel calls this
// twice but starts one timer. The zero delay puts the grab after the current event handler.
void DialogPanel::takeBackdropLater() {
    if (!blurSigma_ || backdropQueued_) return;
    backdropQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        if (backdropQueued_) takeBackdrop();
    });
}

void DialogPanel::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    takeBackdropLater();
}

void DialogPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    takeBackdropLater();
}

void DialogPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = KitColors::panel;
    fill.setAlphaF(opacity_);
    // Until the first grab has run there is no picture, and the panel shows its fill alone.
    if (blurSigma_ && !backdrop_.isNull()) {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), radius_, radius_);
        p.setClipPath(clip);
        p.drawImage(QPointF(0, 0), backdrop_);
        if (const DialogPageRoute* route = DialogPageRoute::of(this))
            p.fillRect(rect(), route->barrierColor());
        // Lifted before the fill, because the clip rounds all four corners and would cut into the
        // square lower ones of a panel with topCornersOnly_.
        p.setClipping(false);
    }
    QPainterPath path;
    const QRectF r = rect();
    if (topCornersOnly_) {
        // The rectangle is lengthened by the radius, then cut back to the panel. At height 200 and
        // radius 12 the lower arcs lie between 200 and 212, so the cut leaves square lower
        // corners.
        path.addRoundedRect(r.adjusted(0, 0, 0, radius_), radius_, radius_);
        path = path.intersected([&] {
            QPainterPath clip;
            clip.addRect(r);
            return clip;
        }());
    } else {
        path.addRoundedRect(r, radius_, radius_);
    }
    p.fillPath(path, fill);
}

// Accepting stops a press on the panel's bare area from passing on to the frame and the route
// behind it.
void DialogPanel::mousePressEvent(QMouseEvent* event) {
    event->accept();
}

QSize DialogMixin::dialogConstraints(const QWidget* context) {
    // Without a context this is the invalid size (-1, -1), which the floor below turns into 0 by
    // 0. A window of 1280 by 800 gives 800 by 800.
    const QSize w = context ? context->window()->size() : QSize();
    const int side = std::max(0, std::min(w.width(), w.height()));
    return QSize(side, side);
}

DialogPanel* DialogMixin::buildDialogContainer(QWidget* child, bool blur, std::optional<QMargins> padding,
                                               int radius) {
    auto* panel =
        new DialogPanel(child, padding.value_or(QMargins(12, 12, 12, 12)), blur ? 0.85 : 1.0, radius, false);
    if (blur) panel->setBlurSigma(DialogPanel::kBlurSigma);
    return panel;
}

// Fixes the width first, since the height depends on it. With area and window both 1000 by 700 and
// insets of 40, 920 by 620 is available and the shorter side is 700, so the width is 700; a
// content height of 500 then gives the rectangle at (150, 100). Taller content is held to 620.
QRect DialogMixin::centerPanelGeometry(QSize area, QMargins insets, QSize window,
                                       const std::function<int(int)>& heightForWidth) {
    // The floors at 0 also keep the upper bound of the clamp below from falling under its lower
    // one, which std::clamp does not allow.
    const QRect avail(insets.left(), insets.top(), std::max(0, area.width() - insets.left() - insets.right()),
                      std::max(0, area.height() - insets.top() - insets.bottom()));
    const int side = std::max(0, std::min(window.width(), window.height()));
    const int width = std::min(avail.width(), side);
    const int height =
        std::clamp(heightForWidth ? heightForWidth(width) : 0, 0, std::min(avail.height(), side));
    return QRect(avail.x() + (avail.width() - width) / 2, avail.y() + (avail.height() - height) / 2, width,
                 height);
}

QWidget* DialogMixin::buildCenterDialog(QWidget* content, std::optional<QMargins> insets, bool blur,
                                        std::optional<QMargins> padding) {
    DialogPanel* panel = buildDialogContainer(content, blur, padding);
    const QMargins outer = insets.value_or(defaultInsets());
    return new ShellFrame(panel, [panel, outer](const ShellFrame* frame) {
        return centerPanelGeometry(frame->size(), outer, frame->window()->size(),
                                   [panel](int w) { return preferredHeight(panel, w); });
    });
}

QRect DialogMixin::bottomSheetGeometry(QSize area, int contentHeight) {
    // The sheet takes at most four fifths of the height. In an area 1000 high, content of 900 is
    // cut to 800 and starts at y 200, while content of 300 starts at 700.
    const int maxHeight = int(area.height() * 0.8);
    const int height = std::clamp(contentHeight, 0, std::max(0, maxHeight));
    return QRect(0, area.height() - height, std::max(0, area.width()), height);
}

QWidget* DialogMixin::buildBottomChildrenDialog(const QList<QWidget*>& children, BottomSheetOptions options) {
    QList<QWidget*> list;
    if (options.dragHandle) list << buildDragHandle();
    list << children;
    auto* panel = new DialogPanel(column(list), {}, options.opacity, options.topRadius.value_or(0), true);
    if (options.blur) panel->setBlurSigma(DialogPanel::kBlurSigma);
    // From here on the wrapper returned by pullBack() is what the frame owns, measures and places,
    // not the bare panel.
    auto* sheet =
        PullBackWidgetExtension::pullBack(panel, true, [](QWidget* context) { closeDialogIf(context); });
    return new ShellFrame(sheet, [sheet](const ShellFrame* frame) {
        return bottomSheetGeometry(frame->size(), preferredHeight(sheet, frame->width()));
    });
}

// Keeps to the right edge at up to 480 wide. An area of 1000 by 800 with a top margin of 100 gives
// x 520, y 100 and a height of 800 - 100 - 65 = 635; where the margins leave no room the height is
// 0.
QRect DialogMixin::rightColumnGeometry(QSize area, int topMargin) {
    const int width = std::clamp(area.width(), 0, 480);
    const int top = std::clamp(topMargin, 0, std::max(0, area.height()));
    const int height = std::max(0, area.height() - top - 65);
    return QRect(std::max(0, area.width() - width), top, width, height);
}

QWidget* DialogMixin::buildRightColumnDialog(const QList<QWidget*>& children, int topMargin) {
    // The children are top-aligned because this panel's height comes from the area, not from its
    // content.
    auto* panel = new DialogPanel(column(children, true), {}, 1.0, 12, true);
    return new ShellFrame(panel, [topMargin](const ShellFrame* frame) {
        return rightColumnGeometry(frame->size(), topMargin);
    });
}

QWidget* DialogMixin::buildDialogIconTitle(bool confirmEnabled, std::function<void()> confirmAction,
                                           const QString& title) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // The callbacks hold a guarded pointer: if the row is destroyed before they use it, it reads
    // null instead of dangling.
    QPointer<QWidget> self(row);
    layout->addWidget(new CancelButton(true, QString(), [self] { closeDialogIf(self); }));
    layout->addWidget(titleLabel(title, 400), 1);
    // The action runs before the close, while the dialog is still open.
    layout->addWidget(new ConfirmButton(confirmEnabled, nullptr, true, QString(), [self, confirmAction] {
        if (confirmAction) confirmAction();
        closeDialogIf(self);
    }));
    return row;
}

QWidget* DialogMixin::buildDialogBackTitle(std::function<void()> backAction, const QString& title,
                                           QWidget* leading) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    QPointer<QWidget> self(row);
    // Always enabled; with no leading widget it shows the check icon, as an icon ConfirmButton
    // does.
    layout->addWidget(new ConfirmButton(true, leading, true, QString(), [self, backAction] {
        if (backAction) backAction();
        closeDialogIf(self);
    }));
    layout->addWidget(titleLabel(title, 700), 1);
    // Matches the 48 an icon button takes on the left (24 plus 12 on each side), so the title
    // stays centred in the row.
    layout->addSpacing(48);
    return row;
}

QWidget* DialogMixin::buildDragHandle() {
    class Handle : public QWidget {
    public:
        Handle() { setFixedSize(40, 18); }

    protected:
        void paintEvent(QPaintEvent*) override {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(KitColors::accent);
            // The bar covers y 6 to 12 of the 18 high widget, which leaves 6 free above and below.
            p.drawRoundedRect(QRectF(0, 6, 40, 6), 3, 3);
        }
    };
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("dragHandle"));
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new Handle, 0, Qt::AlignCenter);
    return box;
}

// Does nothing when no route is found for the context, so title rows and sheets also work outside
// a dialog.
void DialogMixin::closeDialogIf(const QWidget* context) {
    if (auto* route = DialogPageRoute::of(context)) route->complete();
}

}  // namespace kx
