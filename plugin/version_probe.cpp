/*
 * Makes the text that names the running platform. The two text functions are built everywhere and
 * work only on what they are given, while platformVersion() is compiled for one system and feeds
 * them the real probe or the kernel's release.
 */
#include "plugin/version_probe.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/utsname.h>
#endif

namespace kx_plugin {

std::string windowsVersionText(const VersionProbe& probe) {
    std::string text = "Windows ";
    // Goes from newest to oldest, because each query also holds for later versions: 10.0 passes
    // the test for 6.1 too. 6.3 fails the first and stops at the second, giving "8".
    if (probe.isVersionOrGreater(10, 0, 0)) {
        text += "10+";
    } else if (probe.isVersionOrGreater(6, 2, 0)) {
        text += "8";
    } else if (probe.isVersionOrGreater(6, 1, 0)) {
        text += "7";
    }
    return text;
}

std::string linuxVersionText(std::string_view kernelRelease) {
    return "Linux " + std::string(kernelRelease);
}

#if defined(_WIN32)

namespace {

class WindowsVersionProbe : public VersionProbe {
public:
    bool isVersionOrGreater(int major, int minor, int servicePackMajor) const override {
        OSVERSIONINFOEXW info{};
        // The system call relies on this size to recognise the structure.
        info.dwOSVersionInfoSize = sizeof(info);
        info.dwMajorVersion = static_cast<DWORD>(major);
        info.dwMinorVersion = static_cast<DWORD>(minor);
        info.wServicePackMajor = static_cast<WORD>(servicePackMajor);
        DWORDLONG mask = 0;
        // Each call returns the mask with one more condition added, so the result has to be
        // carried on.
        mask = VerSetConditionMask(mask, VER_MAJORVERSION, VER_GREATER_EQUAL);
        mask = VerSetConditionMask(mask, VER_MINORVERSION, VER_GREATER_EQUAL);
        mask = VerSetConditionMask(mask, VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL);
        // A failing call also returns FALSE and so counts as "older".
        return VerifyVersionInfoW(&info, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR, mask) !=
               FALSE;
    }
};

}  // namespace

std::string platformVersion() {
    return windowsVersionText(WindowsVersionProbe());
}

#else

std::string platformVersion() {
    utsname names{};
    // Without a release the answer is just the prefix "Linux ".
    if (uname(&names) != 0) return linuxVersionText({});
    return linuxVersionText(names.release);
}

#endif

}  // namespace kx_plugin
