#pragma once

namespace kx {

// Stored switches of the device settings configuration.
struct TqDeviceKeys {
    // Read the debug twin of the configuration.
    static bool useDebugConfig();
    static void setUseDebugConfig(bool value);
    // Ignore a downloaded copy in the cache folder and read the shipped configuration.
    static bool closeOnlineConfig();
    static void setCloseOnlineConfig(bool value);
};

}  // namespace kx
