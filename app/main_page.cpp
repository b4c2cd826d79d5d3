/*
 * Registers the two shared view models, holds on to them and builds a stack with the home page as
 * its single page. The models are registered before they are fetched, and provided to the widgets
 * below before the home page is built.
 */
#include "app/main_page.h"

#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/home_page.h"
#include "device/device_model.h"
#include "device/net/dov_http_model.h"
#include "foundation/viewmodel/view_model_factory.h"
#include "foundation/viewmodel/view_model_scope.h"
#include "ui_kit/tab/page_lifecycle.h"

namespace kx {

MainPage::MainPage(ShellHost& host, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("mainPage"));
    registerGlobalViewModel<DeviceModel>();
    registerGlobalViewModel<DovHttpModel>();
    deviceModel_ = getViewModel<DeviceModel>(this);
    dovHttpModel_ = getViewModel<DovHttpModel>(this);
    ViewModelWidgetEx::wrapViewModelListProvider(this, {deviceModel_, dovHttpModel_});

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pages_ = WidgetLifecycleEx::pageLifecycle(new QStackedWidget(this));
    layout->addWidget(pages_);
    home_ = new HomePage(host, pages_);
    pages_->addWidget(WidgetLifecycleEx::pageChildLifecycle(home_, 0));
    // Looked up only after the home page got its child lifecycle above. With home_ as the
    // receiver, the connection ends when that page is destroyed.
    if (PageLifecycle* lifecycle = PageLifecycle::of(home_))
        connect(lifecycle, &PageLifecycle::visibilityChanged, home_, &HomePage::onPageVisibility);
}

}  // namespace kx
