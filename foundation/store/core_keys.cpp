/*
 * Reads a few of the program's settings from the key-value box as texts, each getter supplying its
 * own fallback, so a missing entry is not an error. The box has to be open before initDeviceUuid()
 * runs.
 */
#include "foundation/store/core_keys.h"

#include "foundation/store/qvs_ex.h"
#include "foundation/util/uuid.h"

namespace kx {

CoreKeys& coreKeys() {
    static CoreKeys keys;
    return keys;
}

void CoreKeys::initDeviceUuid() {
    if (!qvsHaveKey(QString::fromLatin1(kDeviceUuid))) qvsPut(QString::fromLatin1(kDeviceUuid), uuid());
}

QString CoreKeys::deviceUuid() const {
    return qvsGet(QString::fromLatin1(kDeviceUuid), "");
}

QString CoreKeys::deniedStorage() const {
    return qvsGet(QString::fromLatin1(kDeniedStorage), "false");
}

QString CoreKeys::currentRoute() const {
    return qvsGet(QString::fromLatin1(kCurrentRoute), "main");
}

QString CoreKeys::complianceAgree() const {
    return qvsGet(QString::fromLatin1(kComplianceAgree), "false");
}

}  // namespace kx
