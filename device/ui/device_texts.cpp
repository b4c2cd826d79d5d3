/*
 * Looks up a screen text by key in a fixed table with an English and a Chinese column. The
 * language is read from the default locale on each call, so a change of that locale shows in the
 * next lookup.
 */
#include "device/ui/device_texts.h"

#include <QLocale>
#include <cstring>

namespace kx {

namespace DeviceTexts {

namespace {

struct Entry {
    const char* key;
    const char* en;
    const char* zh;
};

constexpr Entry kTexts[] = {
    {"connectFail", "Connect Fail", "连接失败"},
    {"reason", "Probable Cause:", "可能原因:"},
    {"reasonTip1", "1).Device not connected to power or usb cable.", "1).设备未连接电源或USB线。"},
    {"reasonTip2", "2).Device has been connected to other app.", "2).设备已连接其它雕刻软件。"},
    {"solution", "Recommended:", "建议措施:"},
    {"solutionTip", "Replug the power supply & usb cable!!!", "重新插拔电源及USB线!!!"},
    {"confirm", "Confirm", "确定"},
    {"connecting", "Connecting", "连接中..."},
    {"disconnect", "Disconnect", "断开"},
    {"connect", "Connect", "连接"},
};

}  // namespace

// Any language other than Chinese gets English. An unknown key comes back as its own text, so a
// missing row shows on screen as the bare key.
QString text(const char* key) {
    const bool chinese = QLocale().language() == QLocale::Chinese;
    for (const Entry& e : kTexts) {
        if (std::strcmp(e.key, key) == 0) return QString::fromUtf8(chinese ? e.zh : e.en);
    }
    return QString::fromUtf8(key);
}

}  // namespace DeviceTexts

}  // namespace kx
