/*
 * Shows and hides the single global loading overlay and counts the wrapLoading calls that share
 * it. Each guard starts two timers: the first acquires a share of the overlay, the second releases
 * it by force, and finish() cancels both. The share remembers which overlay it showed, so it can
 * tell its own from one put up by a direct showLoading call. This state is static and concerns
 * widgets, so it belongs to the GUI thread.
 */
#include "foundation/config/loading.h"

#include "foundation/config/global_config.h"
#include "foundation/nav/page_route.h"
#include "foundation/overlay/overlay_host.h"

namespace kx {

namespace {

// The QPointer turns null by itself when the view is deleted elsewhere, so the entry never
// dangles.
QPointer<LoadingOverlayView>& currentEntry() {
    static QPointer<LoadingOverlayView> entry;
    return entry;
}

// The overlay that wrapLoading calls showed and how many of them hold it.
struct WrapShare {
    int holders = 0;
    QPointer<LoadingOverlayView> entry;
};

WrapShare& wrapShare() {
    static WrapShare share;
    return share;
}

}  // namespace

LoadingOverlayView* showLoading(std::shared_ptr<LoadingValueNotifier> notifier) {
    if (currentEntry()) {
        try {
            LoadingOverlayView* old = currentEntry();
            // Cleared before the teardown, so a throw below still leaves the slot free for the new
            // overlay.
            currentEntry() = nullptr;
            old->releaseRoute();
            old->hide();
            old->deleteLater();
        } catch (...) {
        }
    }
    GlobalConfig& config = GlobalConfig::def();
    OverlayHost* host = config.findOverlayState();
    if (!host) return nullptr;
    try {
        auto* view =
            new LoadingOverlayView(config.findTopRoute(), std::move(notifier), [&config](QWidget* parent) {
                return config.loadingOverlayWidgetBuilder(parent, QStringLiteral("OverlayEntry"),
                                                          std::nullopt);
            });
        currentEntry() = view;
        host->insert(view);
        return view;
    } catch (...) {
        return nullptr;
    }
}

void hideLoading() {
    QPointer<LoadingOverlayView> entry = currentEntry();
    currentEntry() = nullptr;
    if (!entry) return;
    try {
        entry->releaseRoute();
        entry->hide();
        if (auto* host = qobject_cast<OverlayHost*>(entry->parentWidget())) {
            // Leaves the host before its input transparency is updated; deleteLater() alone would
            // keep the view a child until the event loop runs.
            entry->setParent(nullptr);
            host->updateInputTransparency();
        }
        entry->deleteLater();
    } catch (...) {
    }
}

LoadingOverlayView* loadingEntry() {
    return currentEntry();
}

namespace detail {

WrapLoadingGuard::WrapLoadingGuard(TimerSource& timers)
    : notifier_(std::make_shared<LoadingValueNotifier>(LoadingInfo{QString::number(forceHideDelay / 1000)})) {
    showTimer_ = timers.start(showDelay, [this] {
        if (!finished_ && !timedOut_) acquire();
    });
    // Counts from the guard's creation, not from the showing: an overlay shown at 1 s is released
    // at 30 s, after about 29 s on screen.
    hideTimer_ = timers.start(forceHideDelay, [this] {
        if (finished_) return;
        timedOut_ = true;
        release();
    });
}

WrapLoadingGuard::~WrapLoadingGuard() {
    // The timer callbacks capture this, so they must be cancelled before the guard goes.
    finish();
}

void WrapLoadingGuard::finish() {
    if (finished_) return;
    finished_ = true;
    showTimer_.cancel();
    hideTimer_.cancel();
    // After a timeout the hold has already been given back.
    if (!timedOut_) release();
}

void WrapLoadingGuard::acquire() {
    holding_ = true;
    WrapShare& share = wrapShare();
    ++share.holders;
    // A later holder joins the overlay already showing. If that one was closed or replaced
    // meanwhile, a new one is shown.
    if (!share.entry || share.entry != currentEntry()) share.entry = showLoading(notifier_);
}

void WrapLoadingGuard::release() {
    if (!holding_) return;
    holding_ = false;
    WrapShare& share = wrapShare();
    // With two overlapping calls the count goes 1, 2, then 1 at the first release, which keeps the
    // overlay, and 0 at the second, which hides it.
    if (--share.holders > 0) return;
    // Only the overlay these calls showed: one shown since by someone else is theirs to hide.
    if (share.entry && share.entry == currentEntry()) hideLoading();
    share.entry = nullptr;
}

}  // namespace detail

}  // namespace kx
