/*
 * Pins the exact bytes that CommandEncoder produces for a command, its integer parameters and an
 * optional device name. Accepted input is checked as a table of rows run through one loop, refused
 * input as a second table where each row must throw. The remaining tests fix the pacing values and
 * the text form of the device enums. Every call is static and needs no link or simulator, so the
 * tests share no state and can run in any order.
 */
#include "device/command_encoder.h"

#include <gtest/gtest.h>

#include "device/device_errors.h"

namespace kx {
namespace {

struct CommandEncoderCase {
    const char* name;
    CommandType type;
    QList<int> params;
    QByteArray expected;
    // Left out by the rows whose bytes are checked without a name. The M12 row repeats the plain
    // preview's parameters, so the name alone accounts for its different output.
    QString deviceName = {};
};

TEST(CommandEncoder, EncodesEveryCommand) {
    // Preview power is divided by five and truncated: 50 gives 10, and 99 gives 19 rather than 20.
    // The M12 frame turns width and height into corners: X10 with W30 reaches X40, Y20 with H40
    // reaches Y60. Hold, continue and reset are single bytes without a newline. An empty
    // expectation means the command is accepted but writes nothing, which differs from a refusal.
    const CommandEncoderCase cases[] = {
        {"status query", CommandType::QUERY_DEVICE_INFO, {}, "@\n"},
        {"flash data", CommandType::QUERY_FLASH_DATA, {}, "$A\n"},
        {"preview",
         CommandType::ACTION_ENGRAVE_PREVIEW,
         {50, 10, 20, 30, 40},
         "M10001 S[$6*10/100] F72000 X10 Y20 W30 H40\n"},
        {"preview power truncates",
         CommandType::ACTION_ENGRAVE_PREVIEW,
         {99, 0, 0, 1, 1},
         "M10001 S[$6*19/100] F72000 X0 Y0 W1 H1\n"},
        {"preview on an M12 traces the frame",
         CommandType::ACTION_ENGRAVE_PREVIEW,
         {50, 10, 20, 30, 40},
         "$H\nG0 X10 Y20\nM3 S[$30*10/100] F1800\nG1 Y60\nG1 X40\nG1 Y20\nG1 X10\nM5\nG0 X0 Y0\n$H\n",
         QStringLiteral("LaserM12-000001")},
        {"preview stop", CommandType::ACTION_ENGRAVE_PREVIEW_STOP, {}, "M10002\n"},
        {"M10009", CommandType::ACTION_M10009, {1, 2, 3, 4, 5, 6}, "M10009 E0F1S2 E1F3S4 E1F5S6 N01\n"},
        {"hold", CommandType::ACTION_ENGRAVE_HOLD, {}, QByteArray(1, char(0x21))},
        {"continue", CommandType::ACTION_ENGRAVE_CONTINUE, {}, QByteArray(1, char(0x7E))},
        {"reset", CommandType::ACTION_ENGRAVE_RESET, {}, QByteArray(1, char(0x18))},
        {"M10004", CommandType::ACTION_M10004, {}, "M10004\n"},
        {"xy mode 0", CommandType::ACTION_ENGRAVE_XY_MODE, {0}, "M10005T0\n"},
        {"xy mode 1", CommandType::ACTION_ENGRAVE_XY_MODE, {1}, "M10005T1\n"},
        {"roller with circumference", CommandType::ACTION_ENGRAVE_XY_MODE, {2, 157}, "M10005T2L157\n"},
        {"unknown xy mode writes nothing", CommandType::ACTION_ENGRAVE_XY_MODE, {3}, ""},
        {"sound on", CommandType::ACTION_OPERATE_SOUND, {5}, "M10007A1\n"},
        {"sound off", CommandType::ACTION_OPERATE_SOUND, {0}, "M10007A0\n"},
        {"hand held on", CommandType::ACTION_HAND_HELD, {1}, "M10008B1\n"},
        {"hand held off", CommandType::ACTION_HAND_HELD, {0}, "M10008B0\n"},
        {"stop sending writes nothing", CommandType::ACTION_STOP_SEND_FILE, {}, ""},
        {"lift 0", CommandType::ACTION_CONTROL_LIFT, {0}, "M10011\n"},
        {"lift 1", CommandType::ACTION_CONTROL_LIFT, {1}, "M10012\n"},
        {"lift 2", CommandType::ACTION_CONTROL_LIFT, {2}, "M10013\n"},
        {"lift 3", CommandType::ACTION_CONTROL_LIFT, {3}, "M10014\n"},
        {"lift 4", CommandType::ACTION_CONTROL_LIFT, {4}, "M10015\n"},
    };
    for (const CommandEncoderCase& c : cases) {
        // The row's name is printed on a mismatch, and EXPECT lets the later rows still run.
        EXPECT_EQ(CommandEncoder::encode(c.type, c.params, c.deviceName), c.expected) << c.name;
    }
}

TEST(CommandEncoder, RefusesUnknownCommandsAndMissingParameters) {
    // The cast gets a number past the compiler that the encoder must reject by throwing, not by
    // returning empty bytes.
    EXPECT_THROW(CommandEncoder::encode(static_cast<CommandType>(14)), NoSupport);
    // How many parameters are needed can depend on the first one: XY mode 2 also needs a
    // circumference, while 0 and 1 encode alone in the table above.
    const std::pair<CommandType, QList<int>> tooFew[] = {
        {CommandType::ACTION_ENGRAVE_PREVIEW, {50, 1, 2, 3}},
        {CommandType::ACTION_M10009, {1, 2, 3, 4, 5}},
        {CommandType::ACTION_ENGRAVE_XY_MODE, {}},
        {CommandType::ACTION_ENGRAVE_XY_MODE, {2}},
        {CommandType::ACTION_OPERATE_SOUND, {}},
        {CommandType::ACTION_HAND_HELD, {}},
        {CommandType::ACTION_CONTROL_LIFT, {}},
    };
    for (const auto& [type, params] : tooFew) {
        EXPECT_THROW(CommandEncoder::encode(type, params), RException) << toString(type).toStdString();
    }
}

TEST(CommandEncoder, PacesSoundAndFlashQueriesLonger) {
    EXPECT_EQ(CommandEncoder::pacingMs(CommandType::ACTION_OPERATE_SOUND), 100);
    EXPECT_EQ(CommandEncoder::pacingMs(CommandType::QUERY_FLASH_DATA), 100);
    EXPECT_EQ(CommandEncoder::pacingMs(CommandType::ACTION_ENGRAVE_PREVIEW), 20);
}

// The firmware upgrade test compares its refused writes with strings built by toString, so
// changing this format breaks it too.
TEST(DeviceEnums, PrintAsTypeDotValue) {
    EXPECT_EQ(toString(CommandType::ACTION_ENGRAVE_RESET),
              QStringLiteral("CommandType.ACTION_ENGRAVE_RESET"));
    EXPECT_EQ(toString(DeviceState::DEVICE_STATE_VIBRATE_HOLD),
              QStringLiteral("DeviceState.DEVICE_STATE_VIBRATE_HOLD"));
    EXPECT_EQ(toString(DeviceConnectState::connected), QStringLiteral("DeviceConnectState.connected"));
}

}  // namespace
}  // namespace kx
