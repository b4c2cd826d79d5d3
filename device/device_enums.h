#pragma once

#include <QString>

namespace kx {

// Index order is part of the protocol's call interface: callers select commands by index.
enum class CommandType {
    QUERY_DEVICE_INFO = 0,
    QUERY_FLASH_DATA = 1,
    ACTION_ENGRAVE_PREVIEW = 2,
    ACTION_ENGRAVE_PREVIEW_STOP = 3,
    ACTION_M10009 = 4,
    ACTION_ENGRAVE_HOLD = 5,
    ACTION_ENGRAVE_CONTINUE = 6,
    ACTION_ENGRAVE_RESET = 7,
    ACTION_M10004 = 8,
    ACTION_ENGRAVE_XY_MODE = 9,
    ACTION_OPERATE_SOUND = 10,
    ACTION_HAND_HELD = 11,
    ACTION_STOP_SEND_FILE = 12,
    ACTION_CONTROL_LIFT = 13,
};

enum class DeviceState {
    DEVICE_STATE_IDLE,
    DEVICE_STATE_ENGRAVE,
    DEVICE_STATE_ENGRAVE_PREVIEW,
    DEVICE_STATE_HOLD_ENGRAVE,
    DEVICE_STATE_HOLD_ENGRAVE_PREVIEW,
    DEVICE_STATE_RESET,
    DEVICE_STATE_TEMP_HOLD,
    DEVICE_STATE_VIBRATE_HOLD,
};

enum class DeviceMode { DEVICE_MODE_XY, DEVICE_MODE_Y_ROLLER1, DEVICE_MODE_Y_ROLLER2 };

enum class DeviceFree { DEVICE_FREE_FREE, DEVICE_FREE_LOCK };

enum class DeviceConnectType { blueBle, blueSpp, serial };

enum class DeviceConnectState { disconnect, connecting, connected };

enum class SendStatus { idle };

// Whether the frame preview's selection may be engraved as it lies.
enum class PreviewRange : int {
    inRange = 0,
    outsideWorkArea = 1,
    // A stroked element in a roller mode.
    strokedOnRoller = 2,
    // Several elements in a roller mode.
    severalOnRoller = 3,
};

// Enumerations print as "Type.value", the form the logs have always shown.
QString toString(CommandType value);
QString toString(DeviceState value);
QString toString(DeviceMode value);
QString toString(DeviceFree value);
QString toString(DeviceConnectType value);
QString toString(DeviceConnectState value);
QString toString(SendStatus value);

}  // namespace kx
