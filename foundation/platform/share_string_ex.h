#pragma once

#include <QFuture>
#include <QString>
#include <functional>

class QWidget;

namespace kx {

struct ShareResult {
    enum class Status { success, dismissed, unavailable };
    Status status = Status::dismissed;
    QString raw;  // the action taken, e.g. "openFolder" or "copyPath"
};

namespace ShareStringEx {

// Shows the file to the user for sharing. The desktop has no share sheet, so a small window shows
// the file's path with "open folder" and "copy path" actions. With a context widget the window is
// placed over it. Answers once the window is closed: success after an action, dismissed otherwise.
QFuture<ShareResult> shareFile(const QString& path, QWidget* shareContext = nullptr);

// What `shareFile` shows; tests and other front ends put their own presenter here.
using SharePresenter = std::function<QFuture<ShareResult>(const QString& path, QWidget* shareContext)>;
SharePresenter& sharePresenter();

// The window `shareFile` shows by default.
QFuture<ShareResult> showShareWindow(const QString& path, QWidget* shareContext);

}  // namespace ShareStringEx

}  // namespace kx
