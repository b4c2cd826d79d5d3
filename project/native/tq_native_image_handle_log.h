#pragma once

// Local seam until the shared logger is merged: the binding's few log lines go through these.
#include <QDebug>
#include <QString>

namespace kx::TqNativeImageHandleLog {

inline void i(const QString& message) {
    qInfo().noquote() << "[tq_image_handle]" << message;
}
inline void e(const QString& message) {
    qWarning().noquote() << "[tq_image_handle]" << message;
}

}  // namespace kx::TqNativeImageHandleLog
