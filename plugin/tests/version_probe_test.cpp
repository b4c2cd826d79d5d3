/*
 * Checks the platform texts without depending on the machine: a fake probe answers from a version
 * fixed in the test, so the Windows naming can be tested on any system. On Linux the text of the
 * running system is checked too, for its prefix and for a release after it.
 */
#include "plugin/version_probe.h"

#include <gtest/gtest.h>

#include <tuple>

namespace {

// Compares the way the system's version check does: major first, then minor, then service pack.
class FakeVersionProbe : public kx_plugin::VersionProbe {
public:
    FakeVersionProbe(int major, int minor) : m_major(major), m_minor(minor) {}
    bool isVersionOrGreater(int major, int minor, int servicePackMajor) const override {
        // The naming goes by major and minor alone, so a query for a service pack would be a
        // change of behaviour.
        EXPECT_EQ(servicePackMajor, 0);
        // Tuples compare from left to right: 10.0 is at least 6.2 although its minor number is
        // smaller.
        return std::tie(m_major, m_minor) >= std::tie(major, minor);
    }

private:
    int m_major;
    int m_minor;
};

}  // namespace

TEST(PlatformVersion, WindowsVersionClassFollowsTheOperatingSystemVersion) {
    struct Case {
        int major;
        int minor;
        const char* expected;
    };
    // 6.3 falls into the class of 6.2. Versions below 6.1 have no class and leave the prefix with
    // its trailing space.
    const Case cases[] = {
        {10, 0, "Windows 10+"}, {6, 3, "Windows 8"}, {6, 2, "Windows 8"},
        {6, 1, "Windows 7"},    {6, 0, "Windows "},  {5, 1, "Windows "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.major << "." << c.minor);
        EXPECT_EQ(kx_plugin::windowsVersionText(FakeVersionProbe(c.major, c.minor)), c.expected);
    }
}

TEST(PlatformVersion, LinuxNamesTheKernelRelease) {
    EXPECT_EQ(kx_plugin::linuxVersionText("6.1.0-18-amd64"), "Linux 6.1.0-18-amd64");
#if defined(__linux__)
    const auto running = kx_plugin::platformVersion();
    EXPECT_EQ(running.rfind("Linux ", 0), 0u);
    EXPECT_GT(running.size(), std::string("Linux ").size());
#endif
}
