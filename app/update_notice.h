#pragma once

#include <QString>

class QWidget;

namespace kx {

// Tells the user that a newer version exists, over the application's main window.
namespace UpdateNotice {

// Makes the update service's notices show on screen instead of only in the log.
void install();
// The notice for the feed, shown over the context's window; answers the dialog, or null when
// there is no window to show it on.
QWidget* show(QWidget* context, const QString& feedUrl);

}  // namespace UpdateNotice

}  // namespace kx
