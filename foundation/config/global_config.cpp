/*
 * Keeps the process-wide configuration reachable and fills its replaceable builders with defaults.
 * Lookups go through one static slot: def() answers the installed configuration or a fallback, and
 * of() tries a scope above the widget first. The default loading box and app bar call the
 * configuration's other builders, so one piece can be swapped while the rest stays. The overlay
 * and route lookups both start at globalContext and answer null while it is unset.
 */
#include "foundation/config/global_config.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "foundation/log/l.h"
#include "foundation/nav/context_ex.h"
#include "foundation/nav/navigator.h"
#include "foundation/overlay/loading_indicator.h"
#include "foundation/overlay/overlay_host.h"

namespace kx {

namespace {

GlobalConfig*& installedConfig() {
    static GlobalConfig* config = nullptr;
    return config;
}

QWidget* defaultLoadingIndicator(QWidget* parent, const QString& callerType, std::optional<double> progress) {
    // The second argument is false when the caller type contains "overlay" in any letter case:
    // "OverlayEntry" gives false, an empty type gives true.
    return new LoadingIndicator(progress, !callerType.toLower().contains(QLatin1String("overlay")), parent);
}

class LoadingBox : public QWidget {
public:
    explicit LoadingBox(QWidget* parent) : QWidget(parent) { setFixedSize(50, 50); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 80));
        painter.drawRoundedRect(rect(), 8, 8);
    }
};

class DefaultAppBar : public QWidget {
public:
    DefaultAppBar(QWidget* context, QWidget* page, const AppBarOptions& options, const GlobalConfig& config) {
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, options.backgroundColor.value_or(QColor(0xFFE9E1D8u)));
        const QColor foreground = options.foregroundColor.value_or(QColor(0xFF3A2F15u));
        pal.setColor(QPalette::WindowText, foreground);
        pal.setColor(QPalette::ButtonText, foreground);
        setPalette(pal);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(4, 0, 4, 0);
        QWidget* leading = options.leading;
        // A given leading widget wins. Otherwise the builder is asked only where the context
        // counts as an app bar dismissal; it may answer null, and the row then starts with the
        // title.
        if (!leading && config.appBarLeadingBuilder && NavigatorEx::isAppBarDismissal(context)) {
            leading = config.appBarLeadingBuilder(context, page);
        }
        if (leading) row->addWidget(leading);
        auto* title = new QLabel(options.title, this);
        title->setAlignment(options.centerTitle ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
        // The stretch of 1 hands the title the spare width, which pushes the actions to the far
        // end.
        row->addWidget(title, 1);
        for (QWidget* action : options.actions) row->addWidget(action);
        setMinimumHeight(56);
    }
};

}  // namespace

GlobalConfig::GlobalConfig() {
    L::w(QStringLiteral("初始化[GlobalConfig]"));
    loadingIndicatorBuilder = defaultLoadingIndicator;
    // Reads loadingIndicatorBuilder when called, so an indicator builder set later is used inside
    // this box too. It captures this and must not be called after the configuration is gone.
    loadingOverlayWidgetBuilder = [this](QWidget* parent, const QString& callerType,
                                         std::optional<double> progress) -> QWidget* {
        auto* box = new LoadingBox(parent);
        auto* layout = new QHBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        if (QWidget* indicator = loadingIndicatorBuilder(box, callerType, progress)) {
            layout->addWidget(indicator, 0, Qt::AlignCenter);
        }
        return box;
    };
    appBarLeadingBuilder = [](QWidget*, QWidget*) -> QWidget* { return nullptr; };
    appBarBuilder = [this](QWidget* context, QWidget* page, const AppBarOptions& options) -> QWidget* {
        return new DefaultAppBar(context, page, options, *this);
    };
}

GlobalConfig::~GlobalConfig() {
    // Keeps the slot from dangling when an installed configuration is destroyed without an
    // uninstall call.
    uninstall(this);
}

GlobalConfig& GlobalConfig::def() {
    if (GlobalConfig* installed = installedConfig()) return *installed;
    static GlobalConfig* fallback = new GlobalConfig();  // lives for the process
    return *fallback;
}

void GlobalConfig::install(GlobalConfig* config) {
    installedConfig() = config;
}

void GlobalConfig::uninstall(GlobalConfig* config) {
    // The comparison protects a newer configuration: with A installed and then B, destroying A
    // leaves B in place.
    if (installedConfig() == config) installedConfig() = nullptr;
}

GlobalConfig& GlobalConfig::of(const QWidget* context) {
    if (auto* scope = ContextEx::findAncestorAttached<GlobalConfigScope>(context)) {
        // A scope that answers null falls through to def(); scopes further up are not tried.
        if (GlobalConfig* config = scope->config()) return *config;
    }
    return def();
}

QString GlobalConfig::writeFile(const QString& fileName, const QString& folderName,
                                const QString& content) const {
    const WriteFileHook hook = writeFileHook();
    return hook ? hook(fileName, folderName, content) : QString();
}

bool GlobalConfig::shareAppLog(QWidget* context, const QString& sourceType) const {
    return kx::shareAppLogHook(context, sourceType);
}

void GlobalConfig::setShareAppLogHook(ShareAppLog share) {
    kx::setShareAppLog(std::move(share));
}

OverlayHost* GlobalConfig::findOverlayState() const {
    return globalContext ? OverlayHost::install(globalContext.data()) : nullptr;
}

PageRoute* GlobalConfig::findTopRoute() const {
    if (!globalContext) return nullptr;
    // The last navigator in tree order is the innermost one shown.
    const auto navigators = globalContext->findChildren<Navigator*>();
    for (auto it = navigators.rbegin(); it != navigators.rend(); ++it) {
        // While the root window itself is not visible, the last navigator is taken without the
        // visibility test.
        if ((*it)->isVisibleTo(globalContext) || !globalContext->isVisible()) return (*it)->topRoute();
    }
    return nullptr;
}

GlobalConfigScope::GlobalConfigScope(QWidget* owner, GlobalConfig* config)
    : QObject(owner), config_(config) {}

GlobalConfigScope::GlobalConfigScope(QWidget* owner, std::function<GlobalConfig*()> configFn)
    : QObject(owner), configFn_(std::move(configFn)) {}

GlobalConfig* GlobalConfigScope::config() const {
    // A fixed configuration wins over the function, which is asked anew on each call.
    return config_ ? config_ : (configFn_ ? configFn_() : nullptr);
}

}  // namespace kx
