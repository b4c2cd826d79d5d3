#pragma once

#include <QString>
#include <optional>

namespace kx {

// Stored switches of the device settings configuration, and the last Bluetooth engraver.
struct TqDeviceKeys {
    // Read the debug twin of the configuration.
    static bool useDebugConfig();
    static void setUseDebugConfig(bool value);
    // Ignore a downloaded copy in the cache folder and read the shipped configuration.
    static bool closeOnlineConfig();
    static void setCloseOnlineConfig(bool value);
    // Address of the Bluetooth engraver connected last; gone once it is disconnected.
    static std::optional<QString> lastConnectedDevice();
    static void setLastConnectedDevice(const QString& address);
    static void deleteLastConnectedDevice();
};

}  // namespace kx
