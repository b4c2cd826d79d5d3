#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QVBoxLayout>
#include <memory>

#include "project/product/kx_product.h"
#include "test_support/test_app.h"
#include "ui_kit/dialog/dialog_host.h"
#include "ui_kit/dialog/dialog_mixin.h"
#include "ui_kit/dialog/dialog_page_route.h"
#include "ui_kit/l10n/app_locale.h"
#include "ui_kit/l10n/intl_lookup.h"
#include "ui_kit/l10n/tq_module.h"

namespace kx::test {

// A design-page-sized window for the engraving screens to open over.
inline std::unique_ptr<QWidget> designWindow() {
    auto window = std::make_unique<QWidget>();
    window->resize(1280, 800);
    window->setAutoFillBackground(true);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, QColor(0xFFF7EFE7u));
    window->setPalette(palette);
    window->show();
    return window;
}

inline DialogPageRoute* topRoute(QWidget* window) {
    DialogPageRoute* route = DialogHost::of(window)->topRoute();
    if (route) route->finishTransition();
    return route;
}

template <class T>
T* topPage(QWidget* window) {
    DialogPageRoute* route = topRoute(window);
    return route ? route->findChild<T*>() : nullptr;
}

inline void useLanguage(const char* name) {
    IntlLookup::resetForTesting();
    TQModule::load(AppLocale::parse(QString::fromLatin1(name)));
}

// With KX_SCREENSHOT_DIR set the picture is kept there for a person to look at.
inline void keepShot(QWidget* window, const QString& name) {
    // Widgets added to a shown layout appear on the next turn of the event loop.
    QCoreApplication::processEvents();
    const QPixmap shot = window->grab();
    EXPECT_FALSE(shot.isNull());
    const QString dir = qEnvironmentVariable("KX_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    EXPECT_TRUE(shot.save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
}

}  // namespace kx::test
