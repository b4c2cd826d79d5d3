#pragma once

#include <QString>
#include <exception>
#include <functional>

namespace kx {

// Chains the toolkit's error hooks to "error.log": Qt's warning, critical and fatal messages and
// reportError both write "发生一个错误:↓", the error and its stack, then reach the handler that was
// installed before (so Qt's own console report still prints). Installing twice chains once.
void installFrameworkErrorHook();

// The guarded scope's handler for an error that escaped the application's code: writes
// "未捕捉的异常:↓" (level 5), then the error and the stack to "error.log" only, and prints both.
void handleUncaughtError(const std::exception_ptr& error, const QString& stack = {});

// Runs the function inside the guarded scope: whatever it throws goes to handleUncaughtError.
// Answers false when it threw.
bool runGuarded(const std::function<void()>& function);

// Last net: an exception nobody caught is recorded before the process ends.
void installTerminateHandler();

}  // namespace kx
