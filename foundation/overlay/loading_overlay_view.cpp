/*
 * Centres a box and a white caption and swallows pointer events itself. The caption follows a
 * shared notifier: setNotifier() connects to it, and each change runs refresh(), which reads the
 * current value afresh. With a route, a scope whose callback answers false is held until
 * releaseRoute() or the destructor deletes it.
 */
#include "foundation/overlay/loading_overlay_view.h"

#include <QEvent>
#include <QGridLayout>

#include "foundation/nav/page_route.h"
#include "foundation/overlay/pointer_events.h"

namespace kx {

LoadingOverlayView::LoadingOverlayView(PageRoute* route, std::shared_ptr<LoadingValueNotifier> notifier,
                                       const BoxBuilder& boxBuilder) {
    setObjectName(QStringLiteral("LoadingOverlay"));
    setAttribute(Qt::WA_AcceptTouchEvents);
    setAttribute(Qt::WA_NoMousePropagation);
    if (route) willPop_ = new RouteWillPopScope(this, route, [] { return false; });

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (QWidget* box = boxBuilder ? boxBuilder(this) : nullptr) {
        layout->addWidget(box, 0, 0, Qt::AlignCenter);
    }
    caption_ = new QLabel(this);
    caption_->setAlignment(Qt::AlignCenter);
    QPalette pal = caption_->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    caption_->setPalette(pal);
    QFont f = caption_->font();
    f.setPixelSize(12);
    caption_->setFont(f);
    caption_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Shares cell 0,0 with the box; the caption is created later, so it is painted over it.
    layout->addWidget(caption_, 0, 0, Qt::AlignCenter);
    // Comes last because it runs refresh(), which needs caption_.
    setNotifier(std::move(notifier));
}

LoadingOverlayView::~LoadingOverlayView() {
    releaseRoute();
}

PageRoute* LoadingOverlayView::route() const {
    return willPop_ ? willPop_->route() : nullptr;
}

void LoadingOverlayView::releaseRoute() {
    delete willPop_.data();
}

void LoadingOverlayView::setNotifier(std::shared_ptr<LoadingValueNotifier> notifier) {
    // The old connection goes first, so a replaced notifier that others still hold can no longer
    // trigger refresh().
    QObject::disconnect(notifierConnection_);
    notifier_ = std::move(notifier);
    if (notifier_)
        notifierConnection_ =
            connect(notifier_.get(), &LoadingValueNotifier::changed, this, [this] { refresh(); });
    refresh();
}

QString LoadingOverlayView::caption() const {
    return caption_->text();
}

void LoadingOverlayView::refresh() {
    const auto& info = notifier_ ? notifier_->value() : std::nullopt;
    // No notifier, no value and no caption all end the same way: empty text and a hidden label.
    const bool hasCaption = info && info->caption;
    caption_->setText(hasCaption ? *info->caption : QString());
    caption_->setVisible(hasCaption);
}

bool LoadingOverlayView::event(QEvent* event) {
    // Nothing under the overlay may be touched while it shows.
    if (isPointerEvent(event->type())) {
        // Accepting and returning true ends delivery here, so the event does not go on to the
        // parent widget.
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

}  // namespace kx
