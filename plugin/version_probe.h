#pragma once

#include <string>
#include <string_view>

namespace kx_plugin {

// Asks the operating system whether it is at least a given version, so the naming of the platform can be
// checked against any version without running on it.
class VersionProbe {
public:
    virtual ~VersionProbe() = default;
    virtual bool isVersionOrGreater(int major, int minor, int servicePackMajor) const = 0;
};

// "Windows " followed by the version class the probe admits to ("10+", "8", "7", or nothing).
std::string windowsVersionText(const VersionProbe& probe);

// "Linux " followed by the kernel release.
std::string linuxVersionText(std::string_view kernelRelease);

// The text "getPlatformVersion" answers on the running system.
std::string platformVersion();

}  // namespace kx_plugin
