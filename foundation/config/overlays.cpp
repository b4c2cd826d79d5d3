/*
 * Builds toasts and notifications as animated entries over the root window. The toast functions
 * wrap their content in a ToastWidget and pass it to showNotification(), which places it in a
 * NotificationView and drives that view from the entry's progress. showOverlay() sits below them
 * all: it creates the entry, registers it with the configuration and inserts it into the overlay
 * host. Without a root window it answers null and the builder is never called.
 */
#include "foundation/config/overlays.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QUuid>

#include "foundation/config/global_config.h"
#include "foundation/overlay/notification_view.h"
#include "foundation/overlay/overlay_host.h"
#include "foundation/overlay/toast_widget.h"

namespace kx {

namespace {

// The outlined "i" in front of an info toast.
class InfoOutlineIcon : public QWidget {
public:
    explicit InfoOutlineIcon(QWidget* parent) : QWidget(parent) { setFixedSize(20, 20); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor color = palette().color(QPalette::WindowText);
        painter.setPen(QPen(color, 1.6));
        // Inset by 2 on each side, the circle is 16 across in the 20 by 20 widget, which leaves
        // room for the 1.6 wide pen.
        painter.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
        painter.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
        const double x = width() / 2.0;
        painter.drawLine(QPointF(x, 9), QPointF(x, 14));
        // The round cap turns this single point into a dot, above the stem that runs from 9 to 14.
        painter.drawPoint(QPointF(x, 6.5));
    }
};

ToastWidget* makeToast(QWidget* message, std::optional<QColor> background, std::optional<double> blurSigma,
                       std::optional<double> elevation) {
    return new ToastWidget(message, background, blurSigma, elevation, QMargins(16, 16, 16, 16),
                           QMargins(16, 16, 16, 16), nullptr, GlobalConfig::def().themeData);
}

// Wraps only text that would not fit across the window, so short messages keep one line.
QLabel* toastLabel(const QString& text, QWidget* parent = nullptr) {
    auto* label = new QLabel(text, parent);
    const QWidget* window = GlobalConfig::def().globalContext;
    // The bubble's margins and padding take 2 × (16 + 16) of the width, an icon row 28 more.
    const int room = window ? window->width() - 64 - 28 : 0;
    // The size hint is read before wrapping is switched on, so it is the width of the unwrapped
    // text. In a window 400 wide the room is 400 - 64 - 28 = 308: a hint of 350 wraps, one of 300
    // does not. Without a window the room is 0 and wrapping stays off.
    label->setWordWrap(room > 0 && label->sizeHint().width() > room);
    return label;
}

}  // namespace

OverlayAnimated* showOverlay(OverlayAnimated::Builder builder, std::optional<QEasingCurve> curve,
                             int displayDuration) {
    GlobalConfig& config = GlobalConfig::def();
    OverlayHost* host = config.findOverlayState();
    if (!host || !config.globalContext) return nullptr;
    // A fresh key per entry lets several overlays be registered side by side.
    const QString key = QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto* entry =
        new OverlayAnimated(key, std::max(0, displayDuration), curve.value_or(QEasingCurve::InOutCubic),
                            std::move(builder), *config.timers);
    config.addOverlayEntry(entry, key);
    host->insert(entry);
    return entry;
}

OverlayAnimated* showNotification(std::function<QWidget*(QWidget* parent)> childBuilder,
                                  OverlayAnimate animate, OverlayPosition position, int duration) {
    // OutBack runs past its end value before settling, which gives the scale animation its bounce;
    // other animations take showOverlay()'s default curve.
    const std::optional<QEasingCurve> curve =
        animate == OverlayAnimate::scale ? std::optional(QEasingCurve(QEasingCurve::OutBack)) : std::nullopt;
    NotificationView* view = nullptr;
    return showOverlay(
        [=](OverlayAnimated* entry, double progress) mutable {
            // The view pointer is the lambda's own copy, hence mutable. The first call builds the
            // view as a child of the entry, and later calls only move its progress on.
            if (!view) {
                view = new NotificationView(entry, childBuilder ? childBuilder(entry) : nullptr, animate,
                                            position);
                view->setGeometry(entry->rect());
                view->show();
                // The view covers the whole entry, so its geometry is refreshed with the progress.
                // Naming the view as context ends the connection when the view is deleted.
                QObject::connect(entry, &OverlayAnimated::progressChanged, view,
                                 [entry, view] { view->setGeometry(entry->rect()); });
            }
            view->setProgress(progress);
        },
        curve, duration);
}

OverlayAnimated* toast(QWidget* message) {
    return showNotification(
        [message](QWidget*) { return makeToast(message, std::nullopt, 4.0, std::nullopt); },
        OverlayAnimate::opacity, OverlayPosition::center);
}

OverlayAnimated* toastBlur(QWidget* message) {
    // A plain toast already has the blur of 4.0 and no background colour, so both names give the
    // same look.
    return toast(message);
}

OverlayAnimated* toastBlur(const QString& text) {
    return toast(toastLabel(text));
}

OverlayAnimated* toastMessage(QWidget* message) {
    return showNotification(
        [message](QWidget*) { return makeToast(message, QColor(0xFFE9E1D8u), std::nullopt, 10.0); },
        OverlayAnimate::scale, OverlayPosition::top);
}

OverlayAnimated* toastInfo(const QString& text) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new InfoOutlineIcon(row));
    // The icon's 20 and the spacing of 8 make up the 28 that toastLabel() sets aside.
    layout->addWidget(toastLabel(text, row), 1);
    return toastMessage(row);
}

}  // namespace kx
