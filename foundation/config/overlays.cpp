#include "foundation/config/overlays.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QUuid>

#include "foundation/config/global_config.h"
#include "foundation/config/overlay_host.h"
#include "foundation/config/toast_widget.h"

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
        painter.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
        painter.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
        const double x = width() / 2.0;
        painter.drawLine(QPointF(x, 9), QPointF(x, 14));
        painter.drawPoint(QPointF(x, 6.5));
    }
};

// Wraps only text that would not fit across the window, so short messages keep one line.
QLabel* toastLabel(const QString& text, QWidget* parent = nullptr) {
    auto* label = new QLabel(text, parent);
    const QWidget* window = GlobalConfig::def().globalContext;
    // The bubble's margins and padding take 2 × (16 + 16) of the width, an icon row 28 more.
    const int room = window ? window->width() - 64 - 28 : 0;
    label->setWordWrap(room > 0 && label->sizeHint().width() > room);
    return label;
}

}  // namespace

OverlayAnimated* showOverlay(OverlayAnimated::Builder builder, std::optional<QEasingCurve> curve,
                             int displayDuration) {
    GlobalConfig& config = GlobalConfig::def();
    OverlayHost* host = config.findOverlayState();
    if (!host || !config.globalContext) return nullptr;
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
    const std::optional<QEasingCurve> curve =
        animate == OverlayAnimate::scale ? std::optional(QEasingCurve(QEasingCurve::OutBack)) : std::nullopt;
    NotificationView* view = nullptr;
    return showOverlay(
        [=](OverlayAnimated* entry, double progress) mutable {
            if (!view) {
                view = new NotificationView(entry, childBuilder ? childBuilder(entry) : nullptr, animate,
                                            position);
                view->setGeometry(entry->rect());
                view->show();
                QObject::connect(entry, &OverlayAnimated::progressChanged, view,
                                 [entry, view] { view->setGeometry(entry->rect()); });
            }
            view->setProgress(progress);
        },
        curve, duration);
}

OverlayAnimated* toast(QWidget* message) {
    return showNotification([message](QWidget*) { return new ToastWidget(message, std::nullopt, 4.0); },
                            OverlayAnimate::opacity, OverlayPosition::center);
}

OverlayAnimated* toastBlur(QWidget* message) {
    return toast(message);
}

OverlayAnimated* toastBlur(const QString& text) {
    return toast(toastLabel(text));
}

OverlayAnimated* toastMessage(QWidget* message) {
    return showNotification(
        [message](QWidget*) { return new ToastWidget(message, QColor(0xFFE9E1D8u), std::nullopt, 10.0); },
        OverlayAnimate::scale, OverlayPosition::top);
}

OverlayAnimated* toastInfo(const QString& text) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new InfoOutlineIcon(row));
    layout->addWidget(toastLabel(text, row), 1);
    return toastMessage(row);
}

NotificationView::NotificationView(QWidget* parent, QWidget* content, OverlayAnimate animate,
                                   OverlayPosition position)
    : QWidget(parent), content_(content), animate_(animate), position_(position) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (content_) {
        content_->setParent(this);
        // Shown only through its snapshot.
        content_->hide();
    }
}

void NotificationView::setProgress(double progress) {
    progress_ = progress;
    takeSnapshot();
    update();
}

void NotificationView::resizeEvent(QResizeEvent*) {
    QTimer::singleShot(0, this, [this] {
        takeSnapshot();
        update();
    });
}

void NotificationView::takeSnapshot() {
    if (!content_ || snapshotting_) return;
    const QRect target = contentRect();
    if (!snapshot_.isNull() && snapshot_.deviceIndependentSize().toSize() == target.size()) return;
    // Taken outside painting: grabbing a widget while the window itself is being rendered
    // would nest one render in another.
    snapshotting_ = true;
    content_->resize(target.size());
    snapshot_ = content_->grab();
    snapshotting_ = false;
}

QRect NotificationView::contentRect() const {
    if (!content_) return {};
    const QSize hint = content_->sizeHint().boundedTo(size());
    QSize size = hint;
    if (content_->hasHeightForWidth())
        size.setHeight(std::min(height(), content_->heightForWidth(hint.width())));
    QRect r(QPoint(0, 0), size);
    const int x = (width() - size.width()) / 2;
    switch (position_) {
        case OverlayPosition::center:
            r.moveTopLeft(QPoint(x, (height() - size.height()) / 2));
            break;
        case OverlayPosition::top:
            r.moveTopLeft(QPoint(x, 0));
            break;
        case OverlayPosition::bottom:
            r.moveTopLeft(QPoint(x, height() - size.height()));
            break;
    }
    return r;
}

void NotificationView::paintEvent(QPaintEvent*) {
    if (!content_ || progress_ <= 0) return;
    const QRect target = contentRect();
    if (snapshot_.isNull()) return;
    const QPixmap& shot = snapshot_;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double p = progress_;
    painter.translate(target.topLeft());
    switch (animate_) {
        case OverlayAnimate::topSlide:
            painter.translate(0, -(1 - p) * target.height());
            break;
        case OverlayAnimate::bottomSlide:
            painter.translate(0, (1 - p) * target.height());
            break;
        case OverlayAnimate::opacity:
            painter.setOpacity(std::clamp(p, 0.0, 1.0));
            break;
        case OverlayAnimate::scale:
            painter.translate(target.width() / 2.0, target.height() / 2.0);
            painter.scale(p, p);
            painter.translate(-target.width() / 2.0, -target.height() / 2.0);
            break;
    }
    painter.drawPixmap(QPointF(0, 0), shot);
}

}  // namespace kx
