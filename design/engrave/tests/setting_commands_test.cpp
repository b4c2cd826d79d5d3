/*
 * Checks the list of commands that sequenceOf builds from a setting's kind and value. A change
 * sends an action carrying the value, followed by one query that reads the state back: flash data
 * after the sound setting, device info after free mode, roller and rotator.
 */
#include "design/engrave/setting_commands.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

using SettingCommands::Command;
using SettingCommands::Sequence;

TEST(SettingCommands, EachChangeSendsItsCommandThenAsksTheEngraverBack) {
    const Command deviceInfo{CommandType::QUERY_DEVICE_INFO, {}};
    const Command flashData{CommandType::QUERY_FLASH_DATA, {}};
    struct Case {
        const char* name;
        // A plain int, so that numbers outside the known kinds, 6 and -1, can be passed too.
        int kind;
        int value;
        // No value means there is nothing to send, which the comparison keeps apart from an empty
        // sequence.
        std::optional<Sequence> expected;
    } cases[] = {
        {"query", SettingCommands::query, 0, Sequence{deviceInfo, flashData}},
        {"sound on", SettingCommands::workSound, 1,
         Sequence{{CommandType::ACTION_OPERATE_SOUND, {1}}, flashData}},
        {"sound off", SettingCommands::workSound, 0,
         Sequence{{CommandType::ACTION_OPERATE_SOUND, {0}}, flashData}},
        {"free mode on", SettingCommands::freeMode, 1,
         Sequence{{CommandType::ACTION_HAND_HELD, {1}}, deviceInfo}},
        {"free mode off", SettingCommands::freeMode, 0,
         Sequence{{CommandType::ACTION_HAND_HELD, {0}}, deviceInfo}},
        {"roller on", SettingCommands::roller, 1,
         Sequence{{CommandType::ACTION_ENGRAVE_XY_MODE, {1}}, deviceInfo}},
        {"roller off", SettingCommands::roller, 0,
         Sequence{{CommandType::ACTION_ENGRAVE_XY_MODE, {0}}, deviceInfo}},
        // The rotator's second parameter goes only with switching it on.
        {"rotator on", SettingCommands::rotator, 2,
         Sequence{{CommandType::ACTION_ENGRAVE_XY_MODE, {2, 10}}, deviceInfo}},
        {"rotator off", SettingCommands::rotator, 0,
         Sequence{{CommandType::ACTION_ENGRAVE_XY_MODE, {0}}, deviceInfo}},
        {"reload sends nothing", SettingCommands::reload, 0, std::nullopt},
        {"unknown kind", 6, 1, std::nullopt},
        {"negative kind", -1, 1, std::nullopt},
    };
    // Order and parameters both count: the rotator with value 2 must give {2, 10} and then the
    // device query.
    for (const Case& c : cases) EXPECT_EQ(SettingCommands::sequenceOf(c.kind, c.value), c.expected) << c.name;
}

}  // namespace
}  // namespace kx
