#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "device/device_enums.h"

namespace kx {

// What one gathered reply buffer says; every field is absent or false unless the buffer set it.
struct StatusReport {
    // The buffer holds a status report ("<...>"), the answer to a status query.
    bool statusReport = false;
    std::optional<DeviceState> state;
    // A "Vibrate hold" report: the engraver must be reset shortly after.
    bool vibrateHold = false;
    std::optional<int> temperature;
    std::optional<DeviceMode> mode;
    std::optional<DeviceFree> free;
    std::optional<QString> macAddress;
    std::optional<bool> rs485;
    std::optional<QString> firmwareVersion;
    std::optional<bool> audioHint;
    bool end = false;
    std::optional<QString> deviceName;
    bool upgradeReady = false;
    bool resetBanner = false;
    // Lines holding "ok" or "error", counted only while a job is being sent.
    int okCount = 0;
    QStringList errorLines;
};

// The engraver's reply grammar: bytes in, a StatusReport out, no I/O and no state.
namespace ReplyParser {

// Fields too short for their tag (the line ends first), or without a number where one is due, are
// skipped so the rest of
// the buffer (its acknowledgements above all) is still read. Bytes that are not valid UTF-8 are
// decoded as replacement characters: every tag is ASCII.
StatusReport parse(const QByteArray& buffer, bool isSending);

}  // namespace ReplyParser

// Gathers received chunks until one ends with a line feed, then hands over the whole buffer.
// Whatever the engraver (or a noisy cable) sends, the buffer stays small: the line still being
// received keeps only its first kLineLimit bytes, and complete lines that pile up while no chunk
// ends a line are handed over once they reach kLineLimit. Complete lines are never dropped: they
// carry the acknowledgements.
class ReplyGatherer {
public:
    // Far above the longest reply of the protocol (a status report is under 100 bytes).
    static constexpr qsizetype kLineLimit = 4096;

    // onLineCut hears of each line cut short, once, when its first byte is dropped.
    explicit ReplyGatherer(std::function<void()> onLineCut = {});

    // The gathered buffer once the chunk ends a line or complete lines have piled up, else nothing.
    std::optional<QByteArray> add(const QByteArray& chunk);
    void clear();
    const QByteArray& pending() const { return buffer_; }

private:
    void appendCapped(const QByteArray& chunk);

    std::function<void()> onLineCut_;
    QByteArray buffer_;
    // Bytes of the line being received, dropped ones included.
    qsizetype lineLength_ = 0;
};

}  // namespace kx
