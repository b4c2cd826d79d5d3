/*
 * Supplies the device pixel ratio and refresh rate from a replaceable source, or else from Qt's
 * windows and screens. PinnedRatio sets a value for its own thread that devicePixelRatio() returns
 * before asking anything, while the sources are shared by all threads.
 */
#include "foundation/units/display_metrics.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <utility>

namespace kx::DisplayMetrics {

namespace {

// Built at the first call, so it is ready even if a static initialiser elsewhere sets a source.
Source& dprSource() {
    static Source source;
    return source;
}

// 0 while nothing is pinned on this thread.
thread_local double pinnedRatio = 0;
thread_local int unpinnedReads = 0;

Source& rateSource() {
    static Source source;
    return source;
}

QScreen* currentScreen() {
    // Windows and screens exist only with a QGuiApplication; a console program gets the fallback.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return nullptr;
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (w->isVisible() && w->screen()) return w->screen();
    return QGuiApplication::primaryScreen();
}

double defaultDevicePixelRatio() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return 1.0;
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (w->isVisible()) return w->devicePixelRatio();
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 1.0;
}

double defaultRefreshRate() {
    QScreen* screen = currentScreen();
    return screen ? screen->refreshRate() : 60.0;
}

}  // namespace

double devicePixelRatio() {
    // A pin of 0 or less acts as none, even inside another pin.
    if (pinnedRatio > 0) return pinnedRatio;
    ++unpinnedReads;
    const Source& s = dprSource();
    return s ? s() : defaultDevicePixelRatio();
}

double refreshRate() {
    const Source& s = rateSource();
    return s ? s() : defaultRefreshRate();
}

void setDevicePixelRatioSource(Source source) {
    dprSource() = std::move(source);
}

void setRefreshRateSource(Source source) {
    rateSource() = std::move(source);
}

int unpinnedRatioReads() {
    return unpinnedReads;
}

PinnedRatio::PinnedRatio() : PinnedRatio(devicePixelRatio()) {}

PinnedRatio::PinnedRatio(double ratio) : previous_(pinnedRatio) {
    pinnedRatio = ratio;
}

PinnedRatio::~PinnedRatio() {
    // Pins must end in reverse order: with 2 and then 1.5 pinned, the inner end restores 2 and the
    // outer one 0, which means unpinned.
    pinnedRatio = previous_;
}

}  // namespace kx::DisplayMetrics
