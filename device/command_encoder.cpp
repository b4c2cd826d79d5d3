/*
 * Maps a command type and its integer parameters to the bytes to be written, and gives the pause
 * that belongs to each type. encode checks the parameter count before it indexes the list, so a
 * short list throws instead of reading past its end. Most encodings are fixed or filled-in text
 * lines, a few are single bytes, and some inputs yield an empty array. Nothing is remembered
 * between calls.
 */
#include "device/command_encoder.h"

#include "device/device_errors.h"
#include "device/engraver_model.h"

namespace kx {

namespace CommandEncoder {

namespace {

// Only a minimum is enforced and surplus parameters are ignored. A frame preview given three
// values fails with "needs 5 parameters, got 3" after the command's name.
void require(CommandType type, const QList<int>& params, qsizetype count) {
    if (params.size() < count) {
        throw RException(QStringLiteral("%1 needs %2 parameters, got %3")
                             .arg(toString(type))
                             .arg(count)
                             .arg(params.size()));
    }
}

QByteArray ascii(const QString& text) {
    return text.toUtf8();
}

// Traces the rectangle edge by edge. With x=10, y=20, w=30, h=40 it starts at X10 Y20, then goes
// to Y60, X40, Y20 and back to X10. M5 comes before the return to X0 Y0, so that move is made with
// the output off. The bracketed S expression is sent as text and is not evaluated here.
QByteArray previewFrameAsGcode(int v, int x, int y, int w, int h) {
    QString out;
    out += QStringLiteral("$H\n");
    out += QStringLiteral("G0 X%1 Y%2\n").arg(x).arg(y);
    out += QStringLiteral("M3 S[$30*%1/100] F1800\n").arg(v);
    out += QStringLiteral("G1 Y%1\n").arg(y + h);
    out += QStringLiteral("G1 X%1\n").arg(x + w);
    out += QStringLiteral("G1 Y%1\n").arg(y);
    out += QStringLiteral("G1 X%1\n").arg(x);
    out += QStringLiteral("M5\n");
    out += QStringLiteral("G0 X0 Y0\n");
    out += QStringLiteral("$H\n");
    return ascii(out);
}

}  // namespace

QByteArray encode(CommandType type, const QList<int>& p, const QString& deviceName) {
    switch (type) {
        case CommandType::QUERY_DEVICE_INFO:
            return "@\n";
        case CommandType::QUERY_FLASH_DATA:
            return "$A\n";
        case CommandType::ACTION_ENGRAVE_PREVIEW: {
            require(type, p, 5);
            // Scales the first parameter to a fifth in integer arithmetic: 100 gives 20, 50 gives
            // 10, and 4 gives 80 / 100 = 0.
            const int v = p[0] * 20 / 100;
            if (EngraverModel::isSmallEngraver(deviceName))
                return previewFrameAsGcode(v, p[1], p[2], p[3], p[4]);
            return ascii(QStringLiteral("M10001 S[$6*%1/100] F72000 X%2 Y%3 W%4 H%5\n")
                             .arg(v)
                             .arg(p[1])
                             .arg(p[2])
                             .arg(p[3])
                             .arg(p[4]));
        }
        case CommandType::ACTION_ENGRAVE_PREVIEW_STOP:
            return "M10002\n";
        case CommandType::ACTION_M10009:
            require(type, p, 6);
            return ascii(QStringLiteral("M10009 E0F%1S%2 E1F%3S%4 E1F%5S%6 N01\n")
                             .arg(p[0])
                             .arg(p[1])
                             .arg(p[2])
                             .arg(p[3])
                             .arg(p[4])
                             .arg(p[5]));
        case CommandType::ACTION_ENGRAVE_HOLD:
            // This and the next two commands are one raw byte with no line ending, unlike the text
            // commands.
            return QByteArray(1, char(0x21));
        case CommandType::ACTION_ENGRAVE_CONTINUE:
            return QByteArray(1, char(0x7E));
        case CommandType::ACTION_ENGRAVE_RESET:
            return QByteArray(1, char(0x18));
        case CommandType::ACTION_M10004:
            return "M10004\n";
        case CommandType::ACTION_ENGRAVE_XY_MODE:
            require(type, p, 1);
            switch (p[0]) {
                case 0:
                    return "M10005T0\n";
                case 1:
                    return "M10005T1\n";
                case 2:
                    // Only mode 2 needs a second value, so it is checked here: {2, 15} gives
                    // M10005T2L15.
                    require(type, p, 2);
                    return ascii(QStringLiteral("M10005T2L%1\n").arg(p[1]));
                default:
                    // An unknown mode yields no bytes rather than an exception, so a caller must
                    // expect an empty result.
                    return {};
            }
        case CommandType::ACTION_OPERATE_SOUND:
            require(type, p, 1);
            return p[0] != 0 ? "M10007A1\n" : "M10007A0\n";
        case CommandType::ACTION_HAND_HELD:
            require(type, p, 1);
            return p[0] != 0 ? "M10008B1\n" : "M10008B0\n";
        case CommandType::ACTION_STOP_SEND_FILE:
            // Nothing is to be written for this type, which matches its pause of 0 in pacingMs.
            return {};
        case CommandType::ACTION_CONTROL_LIFT:
            require(type, p, 1);
            switch (p[0]) {
                case 0:
                    return "M10011\n";
                case 1:
                    return "M10012\n";
                case 2:
                    return "M10013\n";
                case 3:
                    return "M10014\n";
                default:
                    // Every value outside 0 to 3, negative ones included, ends up here.
                    return "M10015\n";
            }
    }
    // Reached only by types without a case above, since each case returns or throws.
    throw NoSupport(QStringLiteral("不支持的命令类型"));
}

int pacingMs(CommandType type) {
    switch (type) {
        case CommandType::ACTION_OPERATE_SOUND:
        case CommandType::QUERY_FLASH_DATA:
            return 100;
        case CommandType::ACTION_STOP_SEND_FILE:
            return 0;
        default:
            return 20;
    }
}

}  // namespace CommandEncoder

}  // namespace kx
