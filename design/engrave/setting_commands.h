#pragma once

#include <QList>
#include <optional>

#include "device/device_enums.h"

namespace kx {

// The engraver commands behind the design page's settings sheet, apart from the sheet.
namespace SettingCommands {

// What the sheet changes: 0 asks for the engraver's settings, 1 work sound, 2 free mode, 3 roller,
// 4 rotator; 5 only reloads the sheet from the engraver's last answer.
enum Kind { query = 0, workSound = 1, freeMode = 2, roller = 3, rotator = 4, reload = 5 };

struct Command {
    CommandType type;
    QList<int> parameters;
    bool operator==(const Command&) const = default;
};

// A change is one command now and a question after the follow-up wait, so the engraver's answer
// shows what it really took.
struct Sequence {
    Command now;
    Command followUp;
    bool operator==(const Sequence&) const = default;
};

// The sequence of a kind with its value (the switch's 1 or 0; the third axis's mode); none for a
// reload and for an unknown kind.
std::optional<Sequence> sequenceOf(int kind, int value = 0);

}  // namespace SettingCommands

}  // namespace kx
