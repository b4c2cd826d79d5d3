#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace kx {

// The share-log hook: shares the logs from the given screen and answers true, also when the
// sharing itself fails later. Start-up installs the log sharing here; until then it does nothing.
using ShareAppLog = std::function<void(QWidget* context, const QString& sourceType)>;
void setShareAppLog(ShareAppLog share);
bool shareAppLogHook(QWidget* context, const QString& sourceType);

}  // namespace kx
