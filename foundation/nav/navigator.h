#pragma once

#include <QFuture>
#include <QPointer>
#include <QStackedWidget>
#include <QVariant>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "foundation/nav/page_route.h"
#include "foundation/nav/page_transition_view.h"
#include "foundation/nav/translation_type.h"

namespace kx {

class NavigatorObserverLog;

// The application's page stack. Pages are shown one at a time in a QStackedWidget; push answers
// a future of the value the page is popped with; the back action (maybePop) asks the top route
// first and a page or the loading overlay can refuse it.
class Navigator : public QWidget {
    Q_OBJECT
public:
    static constexpr int defaultTransitionDuration = 300;

    explicit Navigator(QWidget* parent = nullptr);
    ~Navigator() override;

    // Without a type, the transition the page declares (TranslationTypeImpl), else a slide.
    QFuture<QVariant> push(QWidget* page, std::optional<TranslationType> type = std::nullopt);
    QFuture<QVariant> pushRoute(std::unique_ptr<PageRoute> route);

    // Pops the top page with the result. The first page is never popped: false then.
    bool pop(const QVariant& result = QVariant());
    // The back action: pops only when the top route's will-pop callbacks all agree.
    bool maybePop(const QVariant& result = QVariant());
    bool canPop() const { return routes_.size() > 1; }

    int depth() const { return int(routes_.size()); }
    PageRoute* topRoute() const { return routes_.empty() ? nullptr : routes_.back().get(); }
    PageRoute* routeAt(int index) const;
    QStackedWidget* stack() const { return stack_; }

    int transitionDuration() const { return transitionDuration_; }
    void setTransitionDuration(int milliseconds) { transitionDuration_ = milliseconds; }
    bool isTransitioning() const { return !transition_.isNull(); }
    // Ends a running transition at once.
    void finishTransition();

    void setObserver(NavigatorObserverLog* observer) { observer_ = observer; }

    // The nearest navigator at or above the context.
    static Navigator* of(const QObject* context);
    // The route whose page holds the context.
    static PageRoute* routeOf(const QObject* context);

signals:
    void routePushed(kx::PageRoute* route);
    void routePopped(kx::PageRoute* route);

private:
    void startTransition(QPixmap under, QPixmap over, TranslationType type, bool secondary, bool reverse,
                         std::function<void()> onFinished);
    QPixmap snapshot(QWidget* page) const;
    bool animates(TranslationType type) const;

    QStackedWidget* stack_;
    std::vector<std::unique_ptr<PageRoute>> routes_;
    QPointer<PageTransitionView> transition_;
    int transitionDuration_ = defaultTransitionDuration;
    NavigatorObserverLog* observer_ = nullptr;
};

namespace NavigatorEx {

QFuture<QVariant> push(const QWidget* context, std::unique_ptr<PageRoute> route);
QFuture<QVariant> pushWidget(const QWidget* context, QWidget* page);
bool pop(const QWidget* context, const QVariant& result = QVariant());
PageRoute* modalRoute(const QWidget* context);
// Whether an app bar on the context's page should offer a back button.
bool isAppBarDismissal(const QWidget* context);

}  // namespace NavigatorEx

}  // namespace kx
