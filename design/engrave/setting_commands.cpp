/*
 * Maps a settings kind to its two commands without sending either, so the caller owns the wait
 * between them. A work sound change is read back with QUERY_FLASH_DATA, the mode changes with
 * QUERY_DEVICE_INFO, and a plain query asks for both.
 */
#include "design/engrave/setting_commands.h"

namespace kx::SettingCommands {

namespace {

// The rotator's mode is sent with a second parameter, always this.
constexpr int kRotatorParameter = 10;

}  // namespace

std::optional<Sequence> sequenceOf(int kind, int value) {
    switch (kind) {
        case query:
            return Sequence{{CommandType::QUERY_DEVICE_INFO, {}}, {CommandType::QUERY_FLASH_DATA, {}}};
        case workSound:
            return Sequence{{CommandType::ACTION_OPERATE_SOUND, {value}},
                            {CommandType::QUERY_FLASH_DATA, {}}};
        case freeMode:
            return Sequence{{CommandType::ACTION_HAND_HELD, {value}}, {CommandType::QUERY_DEVICE_INFO, {}}};
        case roller:
            return Sequence{{CommandType::ACTION_ENGRAVE_XY_MODE, {value}},
                            {CommandType::QUERY_DEVICE_INFO, {}}};
        case rotator:
            // Zero travels alone as {0}; another mode takes the extra parameter, so 2 becomes {2,
            // 10}.
            return Sequence{{CommandType::ACTION_ENGRAVE_XY_MODE,
                             value == 0 ? QList<int>{0} : QList<int>{value, kRotatorParameter}},
                            {CommandType::QUERY_DEVICE_INFO, {}}};
        default:
            return std::nullopt;
    }
}

}  // namespace kx::SettingCommands
