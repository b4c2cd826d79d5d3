/*
 * Answers every permission request with an already finished false, ignoring the arguments.
 */
#include "foundation/platform/app_permissions.h"

namespace kx {

QFuture<bool> requestAppPermissions(PermissionType, const QString&, const QString&, const QString&) {
    return QtFuture::makeReadyFuture(false);
}

}  // namespace kx
