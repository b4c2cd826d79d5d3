#pragma once

class QApplication;

namespace kx::test {

// The one application object of a test binary, made on first use and kept for the whole process.
// It is the program's own kind, so start-up tests and widget tests share it whatever the order.
QApplication& ensureApp();

}  // namespace kx::test
