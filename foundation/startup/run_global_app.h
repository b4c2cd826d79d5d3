#pragma once

#include <QFuture>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

namespace kx {

// A start-up step that may finish later; its future failing ends start-up like a throw.
using StartupAction = std::function<QFuture<void>()>;
// Builds the root view; the frame shows it (a window set to maximised shows maximised).
using RootViewBuilder = std::function<std::unique_ptr<QWidget>()>;

StartupAction syncAction(std::function<void()> action);

// Told when start-up fails before the root view is shown, with the path of "error.log". The
// default shows a message box naming the log (none on a platform without a screen) and ends the
// event loop with exit code 1, so a failed start never leaves a silent empty window.
using StartupFailureHandler = std::function<void(const QString& errorLogPath)>;
void setStartupFailureHandler(StartupFailureHandler handler);

// Takes the process from its entry to the first screen: error capture into "error.log", the
// key-value store, the core log hooks, the lifecycle log, the before-action, the root view, the
// after-action, and "启动完成:" with the elapsed time. Needs the application object; the body runs
// on its event loop, so this returns at once.
void runGlobalApp(RootViewBuilder rootView, StartupAction before = {}, StartupAction after = {});

// The root view once shown; null before (or after a failed start).
QWidget* globalRootView();

}  // namespace kx
