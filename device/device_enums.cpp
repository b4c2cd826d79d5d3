/*
 * Turns the device enumerations into "Type.value" texts. Each toString overload holds a table of
 * names and passes it with the value's number to pick, which does the lookup. Table and
 * enumeration are tied by position only: a value inserted or moved in the header needs the same
 * change here, or wrong names are printed without a compile error.
 */
#include "device/device_enums.h"

#include <array>

namespace kx {

namespace {

// N is deduced from the table, so the bound follows its length. A number outside it gives
// "unknown" instead of reading past the end: for DeviceMode, 2 prints
// "DeviceMode.DEVICE_MODE_Y_ROLLER2" and 3 prints "DeviceMode.unknown".
template <size_t N>
QString pick(const char* type, const std::array<const char*, N>& names, int index) {
    const char* name = index >= 0 && size_t(index) < N ? names[size_t(index)] : "unknown";
    return QStringLiteral("%1.%2").arg(QLatin1String(type), QLatin1String(name));
}

}  // namespace

QString toString(CommandType value) {
    // The stated size must equal the number of names. A larger one would leave null entries at the
    // end, which pass the bound check in pick and print as nothing after the dot.
    static const std::array<const char*, 14> names = {
        "QUERY_DEVICE_INFO",           "QUERY_FLASH_DATA",     "ACTION_ENGRAVE_PREVIEW",
        "ACTION_ENGRAVE_PREVIEW_STOP", "ACTION_M10009",        "ACTION_ENGRAVE_HOLD",
        "ACTION_ENGRAVE_CONTINUE",     "ACTION_ENGRAVE_RESET", "ACTION_M10004",
        "ACTION_ENGRAVE_XY_MODE",      "ACTION_OPERATE_SOUND", "ACTION_HAND_HELD",
        "ACTION_STOP_SEND_FILE",       "ACTION_CONTROL_LIFT"};
    return pick("CommandType", names, int(value));
}

QString toString(DeviceState value) {
    static const std::array<const char*, 8> names = {"DEVICE_STATE_IDLE",
                                                     "DEVICE_STATE_ENGRAVE",
                                                     "DEVICE_STATE_ENGRAVE_PREVIEW",
                                                     "DEVICE_STATE_HOLD_ENGRAVE",
                                                     "DEVICE_STATE_HOLD_ENGRAVE_PREVIEW",
                                                     "DEVICE_STATE_RESET",
                                                     "DEVICE_STATE_TEMP_HOLD",
                                                     "DEVICE_STATE_VIBRATE_HOLD"};
    return pick("DeviceState", names, int(value));
}

QString toString(DeviceMode value) {
    static const std::array<const char*, 3> names = {"DEVICE_MODE_XY", "DEVICE_MODE_Y_ROLLER1",
                                                     "DEVICE_MODE_Y_ROLLER2"};
    return pick("DeviceMode", names, int(value));
}

QString toString(DeviceFree value) {
    static const std::array<const char*, 2> names = {"DEVICE_FREE_FREE", "DEVICE_FREE_LOCK"};
    return pick("DeviceFree", names, int(value));
}

QString toString(DeviceConnectType value) {
    static const std::array<const char*, 3> names = {"blueBle", "blueSpp", "serial"};
    return pick("DeviceConnectType", names, int(value));
}

QString toString(DeviceConnectState value) {
    static const std::array<const char*, 3> names = {"disconnect", "connecting", "connected"};
    return pick("DeviceConnectState", names, int(value));
}

QString toString(SendStatus value) {
    // Only 0 has a name here; a status added to the enumeration prints as "SendStatus.unknown"
    // until it is listed.
    static const std::array<const char*, 1> names = {"idle"};
    return pick("SendStatus", names, int(value));
}

}  // namespace kx
