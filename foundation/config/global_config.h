#pragma once

#include <QColor>
#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "foundation/config/global_theme.h"
#include "foundation/config/share_app_log_hook.h"
#include "foundation/log/write_file_hook.h"
#include "foundation/nav/timer_source.h"
#include "foundation/overlay/overlay_manage.h"

namespace kx {

class OverlayHost;
class PageRoute;

// What an app bar is built from; absent values take the defaults of appBarBuilder.
struct AppBarOptions {
    QString title;
    QWidget* leading = nullptr;
    QList<QWidget*> actions;
    std::optional<QColor> backgroundColor;
    std::optional<QColor> foregroundColor;
    bool centerTitle = false;
};

// The process-wide configuration: the root window, the hooks start-up fills, the builders of the
// loading overlay and app bars, the theme and the registry of animated overlays.
class GlobalConfig : public OverlayManage {
public:
    using LoadingBuilder =
        std::function<QWidget*(QWidget* parent, const QString& callerType, std::optional<double> progress)>;
    using AppBarLeadingBuilder = std::function<QWidget*(QWidget* context, QWidget* page)>;
    using AppBarBuilder =
        std::function<QWidget*(QWidget* context, QWidget* page, const AppBarOptions& options)>;

    GlobalConfig();
    ~GlobalConfig() override;

    // The installed application configuration, else the default one made on first use.
    static GlobalConfig& def();
    // The application's home installs its configuration and takes it away when it goes.
    static void install(GlobalConfig* config);
    static void uninstall(GlobalConfig* config);
    // The configuration of the nearest GlobalConfigScope above the widget, else def().
    static GlobalConfig& of(const QWidget* context);

    // The main window that carries the overlays; none before the application has shown it.
    QPointer<QWidget> globalContext;
    // The application's palette once the shell sets it; app bars and toasts read it.
    std::optional<QPalette> themeData;
    GlobalTheme globalTheme;

    // Writing a text file below the file folder, answering its path (empty when nothing was
    // written). Start-up points it at the file logs; the hook itself is shared with the logger.
    WriteFileHook writeFileHook() const { return kx::writeFileHook(); }
    void setWriteFileHook(WriteFileHook hook) { kx::setWriteFileHook(std::move(hook)); }
    QString writeFile(const QString& fileName, const QString& folderName, const QString& content) const;

    // Sharing the application's logs from a screen (start-up installs the sharing).
    bool shareAppLog(QWidget* context, const QString& sourceType) const;
    void setShareAppLogHook(ShareAppLog share);

    LoadingBuilder loadingIndicatorBuilder;
    LoadingBuilder loadingOverlayWidgetBuilder;
    AppBarLeadingBuilder appBarLeadingBuilder;
    AppBarBuilder appBarBuilder;

    // Clock of the overlays' display times.
    TimerSource* timers = &defaultTimerSource();

    // The overlay layer of the root window; none without a root.
    OverlayHost* findOverlayState() const;
    // The route on top of the root window's innermost navigator, which the loading overlay guards.
    PageRoute* findTopRoute() const;
};

// Gives a configuration (or a function answering one) to the widget it is attached to and
// everything below.
class GlobalConfigScope : public QObject {
    Q_OBJECT
public:
    GlobalConfigScope(QWidget* owner, GlobalConfig* config);
    GlobalConfigScope(QWidget* owner, std::function<GlobalConfig*()> configFn);

    GlobalConfig* config() const;

private:
    GlobalConfig* config_ = nullptr;
    std::function<GlobalConfig*()> configFn_;
};

}  // namespace kx
