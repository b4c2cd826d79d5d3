#include "ui_kit/dialog/dialog_page_route.h"

#include <QCoreApplication>
#include <QEasingCurve>
#include <QKeyEvent>
#include <QPainter>
#include <cmath>

#include "foundation/nav/page_transition_view.h"
#include "foundation/nav/progress_state_notification.h"
#include "ui_kit/dialog/dialog_host.h"
#include "ui_kit/dialog/dialog_mixin.h"
#include "ui_kit/view/pull_back_widget.h"
#include "ui_kit/widget_ex/will_pop_scope.h"

namespace kx {

int DialogTransitions::duration(std::optional<TranslationType> type) {
    return type == TranslationType::none ? 0 : 200;
}

DialogPlacement DialogTransitions::placement(std::optional<TranslationType> type, double t) {
    DialogPlacement out;
    if (!type) {
        out.opacity = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t);
        return out;
    }
    // Dialogs share the page routes' incoming transitions; translations always come from below.
    const auto p = PageTransitionView::incoming(*type, t);
    out.opacity = p.opacity;
    out.offset = p.offset;
    out.scale = p.scale;
    if (TranslationTypeEx::isVerticalTranslation(*type)) out.offset = QPointF(0, std::abs(out.offset.y()));
    return out;
}

std::optional<TranslationType> DialogTransitions::choose(std::optional<TranslationType> requested,
                                                         const QWidget* view) {
    if (requested) return requested;
    return RouteWidgetEx::getWidgetTranslationType(view);
}

namespace {

// The page as it paints itself, without the window colour a grab would lay under it: the
// barrier and the page behind must show around the panel while it moves.
QPixmap transparentPicture(QWidget* page) {
    const qreal dpr = page->devicePixelRatioF();
    QPixmap picture(page->size() * dpr);
    picture.setDevicePixelRatio(dpr);
    picture.fill(Qt::transparent);
    page->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    return picture;
}

}  // namespace

DialogPageRoute::DialogPageRoute(DialogHost* host, QWidget* page, std::optional<TranslationType> type,
                                 bool barrierDismissible)
    : QWidget(host),
      host_(host),
      page_(page),
      type_(type),
      barrierDismissible_(barrierDismissible),
      promise_(std::make_shared<QPromise<QVariant>>()) {
    setObjectName(QStringLiteral("DialogPageRoute"));
    setFocusPolicy(Qt::StrongFocus);
    future_ = promise_->future();
    promise_->start();
    page_->setParent(this);
    page_->setGeometry(rect());
    // Found among the route's children, so a screenshot can hold a transition at one moment.
    animation_.setParent(this);
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        value_ = v.toDouble();
        update();
    });
    connect(&animation_, &QVariantAnimation::finished, this, [this] { settle(); });
}

void DialogPageRoute::start() {
    run(true);
}

DialogPageRoute::~DialogPageRoute() {
    // A route torn down with its window still answers, without a result.
    if (!completed_) {
        completed_ = true;
        promise_->addResult(QVariant());
        promise_->finish();
        emit closed(QVariant());
    }
}

bool DialogPageRoute::complete(const QVariant& result) {
    if (completed_) return false;
    completed_ = true;
    promise_->addResult(result);
    promise_->finish();
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (host_) host_->forget(this);
    emit closed(result);
    run(false);
    return true;
}

bool DialogPageRoute::maybePop() {
    if (completed_ || !page_) return false;
    for (const WillPopScope* scope : page_->findChildren<WillPopScope*>())
        if (!scope->willPop()) return false;
    return complete();
}

DialogPageRoute* DialogPageRoute::of(const QWidget* context) {
    for (const QWidget* w = context; w; w = w->parentWidget())
        if (auto* route = qobject_cast<DialogPageRoute*>(const_cast<QWidget*>(w))) return route;
    return nullptr;
}

bool DialogPageRoute::isTransitioning() const {
    return animation_.state() == QAbstractAnimation::Running;
}

void DialogPageRoute::finishTransition() {
    if (!isTransitioning()) return;
    animation_.setCurrentTime(animation_.duration());
    animation_.stop();
    settle();
}

void DialogPageRoute::run(bool forward) {
    const int duration = transitionDuration();
    if (duration == 0 || !page_ || !isVisible()) {
        value_ = forward ? 1 : 0;
        settle();
        return;
    }
    // A live widget cannot be scaled or faded, so the page moves as a picture and comes back to
    // life when it has arrived.
    page_->setGeometry(rect());
    // A blurred panel shows what lies behind it in the picture too; it cannot take that while
    // the picture is being painted.
    for (DialogPanel* panel : page_->findChildren<DialogPanel*>())
        if (panel->blurSigma()) panel->takeBackdrop();
    snapshot_ = transparentPicture(page_);
    page_->hide();
    animation_.stop();
    animation_.setStartValue(value_);
    animation_.setEndValue(forward ? 1.0 : 0.0);
    animation_.setDuration(duration);
    animation_.start();
}

void DialogPageRoute::settle() {
    snapshot_ = QPixmap();
    if (completed_) {
        hide();
        deleteLater();
        return;
    }
    value_ = 1;
    if (page_) page_->show();
    // A dialog opened on top meanwhile keeps the keyboard.
    if (host_ && host_->topRoute() == this) {
        takeFocus();
        replayEarlyKeys();
    }
    earlyKeys_.clear();
    update();
}

void DialogPageRoute::replayEarlyKeys() {
    const auto keys = std::move(earlyKeys_);
    earlyKeys_.clear();
    for (const auto& key : keys) {
        // A key may move the focus (Tab) or close the dialog (Enter); each goes where the focus is now.
        QWidget* focus = window()->focusWidget();
        if (completed_ || !focus || focus == this || !isAncestorOf(focus)) return;
        QCoreApplication::sendEvent(focus, key.get());
    }
}

void DialogPageRoute::takeFocus() {
    QWidget* focus = window()->focusWidget();
    if (focus && focus != this && isAncestorOf(focus) && focus->isVisible()) return;
    if (!page_ || !page_->isVisible()) {
        setFocus(Qt::OtherFocusReason);
        return;
    }
    // The field the dialog focused itself, or had focused last, gets it again.
    QWidget* last = page_->focusWidget();
    if (last && last != page_ && last->isVisible() && last->isEnabled())
        last->setFocus(Qt::OtherFocusReason);
    else
        page_->setFocus(Qt::OtherFocusReason);
}

bool DialogPageRoute::focusNextPrevChild(bool next) {
    if (completed_) return QWidget::focusNextPrevChild(next);
    // Tab, and a focused widget that hides, move the focus among this dialog's widgets only: the
    // screen behind the barrier is out of the keyboard's reach while the dialog shows.
    QList<QWidget*> chain;
    // The window's focus chain is a ring through this route; the bound only guards against a
    // ring that a reparenting left open.
    qsizetype steps = window()->findChildren<QWidget*>().size() + 1;
    for (QWidget* w = nextInFocusChain(); w && w != this && steps-- > 0; w = w->nextInFocusChain()) {
        if (!isAncestorOf(w) || w->focusProxy()) continue;
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled()) chain.append(w);
    }
    if (chain.isEmpty()) {
        setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    const qsizetype at = chain.indexOf(window()->focusWidget());
    qsizetype to = 0;
    if (at < 0)
        to = next ? 0 : chain.size() - 1;
    else
        to = (at + (next ? 1 : chain.size() - 1)) % chain.size();
    chain[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void DialogPageRoute::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor barrier = barrierColor();
    barrier.setAlphaF(barrier.alphaF() * value_);
    painter.fillRect(rect(), barrier);
    if (snapshot_.isNull()) return;
    const DialogPlacement p = DialogTransitions::placement(type_, value_);
    const QSizeF size = QSizeF(snapshot_.size()) / snapshot_.devicePixelRatio();
    painter.setOpacity(p.opacity);
    painter.translate(p.offset.x() * size.width(), p.offset.y() * size.height());
    painter.translate(size.width() / 2, size.height() / 2);
    painter.scale(p.scale, p.scale);
    painter.translate(-size.width() / 2, -size.height() / 2);
    painter.drawPixmap(0, 0, snapshot_);
}

void DialogPageRoute::resizeEvent(QResizeEvent*) {
    if (page_) page_->setGeometry(rect());
}

void DialogPageRoute::mousePressEvent(QMouseEvent* event) {
    // Presses that no part of the page took land here: on the barrier.
    barrierPressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void DialogPageRoute::mouseReleaseEvent(QMouseEvent* event) {
    const bool tapped = barrierPressed_ && rect().contains(event->position().toPoint());
    barrierPressed_ = false;
    if (tapped && barrierDismissible_) maybePop();
}

void DialogPageRoute::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        maybePop();
        return;
    }
    // While the page moves in as a picture, its field cannot hold the focus, which waits here;
    // what the user types meanwhile is handed on once the page is live.
    if (!completed_ && !snapshot_.isNull()) earlyKeys_.emplace_back(event->clone());
    // Keys stop here: nothing behind a dialog acts on them.
    event->accept();
}

bool DialogPageRoute::event(QEvent* event) {
    if (event->type() == ProgressStateNotification::eventType()) {
        auto* n = static_cast<ProgressStateNotification*>(event);
        if (n->viewType() != &PullBackWidget::staticMetaObject) return QWidget::event(event);
        // Always from the origin colour, so a sheet dragged back restores the full barrier.
        QColor c = originBarrier_;
        c.setAlpha(int(std::lround(originBarrier_.alpha() * (1.0 - n->progress()))));
        currentBarrier_ = c;
        update();
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

}  // namespace kx
