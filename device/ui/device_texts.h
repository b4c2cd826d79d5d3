#pragma once

#include <QString>

namespace kx {

// The device screens' texts by message key, in Chinese and English, until the module's message
// tables take them over.
namespace DeviceTexts {
QString text(const char* key);

inline QString connectFail() {
    return text("connectFail");
}
inline QString reason() {
    return text("reason");
}
inline QString reasonTip1() {
    return text("reasonTip1");
}
inline QString reasonTip2() {
    return text("reasonTip2");
}
inline QString solution() {
    return text("solution");
}
inline QString solutionTip() {
    return text("solutionTip");
}
inline QString confirm() {
    return text("confirm");
}
inline QString connecting() {
    return text("connecting");
}
inline QString disconnect() {
    return text("disconnect");
}
inline QString connect() {
    return text("connect");
}
}  // namespace DeviceTexts

}  // namespace kx
