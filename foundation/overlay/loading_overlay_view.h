#pragma once

#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "foundation/overlay/loading_value_notifier.h"

namespace kx {

class PageRoute;
class RouteWillPopScope;

// The global loading overlay: a spinner box over the window that takes every pointer event and
// makes the route under it refuse the back action while it shows.
class LoadingOverlayView : public QWidget {
    Q_OBJECT
public:
    // The box builder makes the spinner box, parented to the view; it may give none.
    using BoxBuilder = std::function<QWidget*(QWidget* parent)>;

    LoadingOverlayView(PageRoute* route, std::shared_ptr<LoadingValueNotifier> notifier,
                       const BoxBuilder& boxBuilder);
    ~LoadingOverlayView() override;

    PageRoute* route() const;
    void setNotifier(std::shared_ptr<LoadingValueNotifier> notifier);
    QString caption() const;
    // Lets the guarded route go back again; the overlay is on its way out.
    void releaseRoute();

protected:
    bool event(QEvent* event) override;

private:
    void refresh();

    std::shared_ptr<LoadingValueNotifier> notifier_;
    QMetaObject::Connection notifierConnection_;
    QPointer<RouteWillPopScope> willPop_;
    QLabel* caption_ = nullptr;
};

}  // namespace kx
