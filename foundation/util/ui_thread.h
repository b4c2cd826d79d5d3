#pragma once

// Some work belongs to the UI thread alone, text layouts and fonts above all: Qt keeps their font
// engines in a cache of the thread that made them, and a pool thread frees that cache when it ends,
// so a layout made on a worker crashes the paint that draws it minutes later. Where such work is
// done, UiThread::check stops the program at once, naming it. The check is on in every build but a
// release one (KX_UI_THREAD_CHECKS in foundation/CMakeLists.txt): the default build and the tests
// define NDEBUG, which would leave an assert out.

namespace kx::UiThread {

// On the application object's thread, or before there is an application object.
bool isCurrent();
// Stops the program when `what` is being done off the UI thread.
void check(const char* what);

}  // namespace kx::UiThread
