#pragma once

#include <QString>

namespace kx {

// The core's own settings, each with its default at the point of use.
class CoreKeys {
public:
    static constexpr const char* kDeviceUuid = "deviceUuid";
    static constexpr const char* kDeniedStorage = "deniedStorage";
    static constexpr const char* kCurrentRoute = "currentRoute";
    static constexpr const char* kComplianceAgree = "complianceAgree";
    // The add-text dialog's history of entered texts (newest first, at most 10).
    static constexpr const char* kTextInputHistory = "textInputHistory";

    // Stores a new uuid when none is stored; never changes it afterwards.
    void initDeviceUuid();
    QString deviceUuid() const;
    QString deniedStorage() const;
    QString currentRoute() const;
    QString complianceAgree() const;
};

CoreKeys& coreKeys();

}  // namespace kx
