#pragma once

#include <QFuture>
#include <QString>

namespace kx {

enum class PermissionType { storage, photos };

// The desktop has nothing to ask: the answer is always false, which callers take as a refusal.
QFuture<bool> requestAppPermissions(PermissionType type, const QString& deniedFlag, const QString& reason,
                                    const QString& deniedText);

}  // namespace kx
