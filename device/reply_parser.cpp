/*
 * Reads the engraver's replies in two steps: ReplyGatherer joins received chunks into buffers of
 * whole lines, and parse turns such a buffer into a StatusReport. parse searches the entire buffer
 * for its marks, splits it at commas to find tagged fields and, while a job is sent, splits it
 * again at line feeds to count acknowledgements. The gatherer keeps lineLength_ in step with the
 * unfinished line at the end of buffer_, which is what bounds its memory.
 */
#include "device/reply_parser.h"

#include <algorithm>

namespace kx {

namespace ReplyParser {

namespace {

// The pointer leads into the list and is good only as long as the list is.
const QString* firstFieldWith(const QStringList& fields, QLatin1String tag) {
    for (const QString& field : fields) {
        if (field.contains(tag)) return &field;
    }
    return nullptr;
}

// The text after the tag in the first field holding it.
std::optional<QString> restAfter(const QStringList& fields, QLatin1String tag) {
    const QString* field = firstFieldWith(fields, tag);
    if (!field) return std::nullopt;
    return field->mid(field->indexOf(tag) + tag.size());
}

// The number at the start of the text after the tag; the last field of a report still carries the
// closing bracket and the line end.
std::optional<int> intAfter(const QStringList& fields, QLatin1String tag) {
    const auto rest = restAfter(fields, tag);
    if (!rest) return std::nullopt;
    // "25>\r\n" is trimmed to "25>", the scan stops at the bracket and 25 comes out. Without
    // digits the piece is empty or a bare sign, toInt fails and the field is skipped.
    const QString text = rest->trimmed();
    qsizetype end = 0;
    if (end < text.size() && (text[end] == QLatin1Char('-') || text[end] == QLatin1Char('+'))) ++end;
    while (end < text.size() && text[end].isDigit() && end < 10) ++end;
    bool ok = false;
    const int value = text.left(end).toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// The first count characters after the tag's position, when the line holds that many.
std::optional<QString> within(const QString& text, qsizetype from, qsizetype count) {
    // A short piece means the text ended; a line feed in it means the next line was reached.
    const QString piece = text.mid(from, count);
    if (piece.size() < count || piece.contains(QLatin1Char('\n'))) return std::nullopt;
    return piece;
}

std::optional<DeviceState> stateOf(const QString& s, bool isSending) {
    using S = DeviceState;
    // The order matters: "Preview hold" also contains "Preview", so the longer text is tested
    // first. While a job is sent, "Idle" still reads as engraving.
    if (s.contains(QLatin1String("Run"))) return S::DEVICE_STATE_ENGRAVE;
    if (s.contains(QLatin1String("Idle"))) return isSending ? S::DEVICE_STATE_ENGRAVE : S::DEVICE_STATE_IDLE;
    if (s.contains(QLatin1String("User hold"))) return S::DEVICE_STATE_HOLD_ENGRAVE;
    if (s.contains(QLatin1String("Preview hold"))) return S::DEVICE_STATE_HOLD_ENGRAVE_PREVIEW;
    if (s.contains(QLatin1String("Preview"))) return S::DEVICE_STATE_ENGRAVE_PREVIEW;
    if (s.contains(QLatin1String("Temperature hold"))) return S::DEVICE_STATE_TEMP_HOLD;
    if (s.contains(QLatin1String("Vibrate hold"))) return S::DEVICE_STATE_VIBRATE_HOLD;
    return std::nullopt;
}

void parseStatus(const QString& s, const QStringList& fields, bool isSending, StatusReport& r) {
    r.state = stateOf(s, isSending);
    r.vibrateHold = r.state == DeviceState::DEVICE_STATE_VIBRATE_HOLD;
    r.temperature = intAfter(fields, QLatin1String("T:"));
    // 0 and 1 have modes of their own; every other number becomes the second roller mode.
    if (const auto mode = intAfter(fields, QLatin1String("Mode:"))) {
        r.mode = *mode == 0   ? DeviceMode::DEVICE_MODE_XY
                 : *mode == 1 ? DeviceMode::DEVICE_MODE_Y_ROLLER1
                              : DeviceMode::DEVICE_MODE_Y_ROLLER2;
    }
    if (const auto free = intAfter(fields, QLatin1String("Free:"))) {
        r.free = *free != 0 ? DeviceFree::DEVICE_FREE_FREE : DeviceFree::DEVICE_FREE_LOCK;
    }
    // "A1B2C3D4E5F6" becomes "A1:B2:C3:D4:E5:F6"; the characters are not checked to be
    // hexadecimal.
    if (const auto mac = restAfter(fields, QLatin1String("MAC:")); mac && within(*mac, 0, 12)) {
        QStringList pairs;
        for (int i = 0; i < 12; i += 2) pairs << mac->mid(i, 2);
        r.macAddress = pairs.join(QLatin1Char(':'));
    }
    // Index 6 is the character right after "RS485:" in a field that starts with the tag; the size
    // test keeps at() in range.
    if (const QString* field = firstFieldWith(fields, QLatin1String("RS485:")); field && field->size() > 6) {
        r.rs485 = field->at(6) == QLatin1Char('1');
    }
}

void parseFirmware(const QStringList& fields, StatusReport& r) {
    if (const auto version = restAfter(fields, QLatin1String("[FW:"))) r.firmwareVersion = *version;
    if (const auto rest = restAfter(fields, QLatin1String("AudioHint:")); rest && !rest->isEmpty()) {
        bool ok = false;
        // One digit is enough and leaves out the closing bracket: "1]" gives 1, so the hint is on.
        const int hint = rest->left(1).toInt(&ok);
        if (ok) r.audioHint = hint != 0;
    }
}

}  // namespace

StatusReport parse(const QByteArray& buffer, bool isSending) {
    StatusReport r;
    const QString s = QString::fromUtf8(buffer);
    const QStringList fields = s.split(QLatin1Char(','));

    r.statusReport = s.contains(QLatin1Char('<'));
    if (r.statusReport) parseStatus(s, fields, isSending, r);
    if (s.contains(QLatin1String("[FW"))) parseFirmware(fields, r);
    r.end = s.contains(QLatin1String("end"));
    if (s.contains(QLatin1String("[Laser"))) {
        // Never null here: the tag holds no comma, so splitting cannot have cut it and some field
        // contains it.
        const QString* field = firstFieldWith(fields, QLatin1String("[Laser"));
        r.deviceName = within(*field, field->indexOf(QLatin1Char('[')) + 1, 15);
    }
    r.upgradeReady = s.contains(QLatin1String("upgrade ready"));
    r.resetBanner =
        s.contains(QLatin1String("Type C Grbl 0.8c")) || s.contains(QLatin1String("Bluetooth Grbl 0.8c"));
    if (isSending) {
        // "ok\r\nok\r\n" counts two, and the empty piece after the last feed adds nothing. A line
        // with both words counts as an acknowledgement, not an error.
        const QStringList lines = s.split(QLatin1Char('\n'));
        for (const QString& line : lines) {
            if (line.contains(QLatin1String("ok"))) {
                ++r.okCount;
            } else if (line.contains(QLatin1String("error"))) {
                r.errorLines << line.trimmed();
            }
        }
    }
    return r;
}

}  // namespace ReplyParser

ReplyGatherer::ReplyGatherer(std::function<void()> onLineCut) : onLineCut_(std::move(onLineCut)) {}

void ReplyGatherer::clear() {
    buffer_.clear();
    lineLength_ = 0;
}

void ReplyGatherer::appendCapped(const QByteArray& chunk) {
    for (qsizetype at = 0; at < chunk.size();) {
        const qsizetype feed = chunk.indexOf('\n', at);
        const qsizetype end = feed < 0 ? chunk.size() : feed;
        const qsizetype piece = end - at;
        // With 4090 bytes of the line seen, a piece of 10 keeps 6; once past the limit it keeps
        // none.
        const qsizetype kept = std::min(piece, std::max(qsizetype(0), kLineLimit - lineLength_));
        // True only for the piece that crosses the limit, which is why a line is reported once. A
        // line of exactly 4096 bytes is not cut.
        if (lineLength_ <= kLineLimit && lineLength_ + piece > kLineLimit && onLineCut_) onLineCut_();
        buffer_.append(chunk.constData() + at, kept);
        // Held just past the limit: only whether the line is too long matters from there on.
        lineLength_ = std::min(lineLength_ + piece, kLineLimit + 1);
        if (feed < 0) break;
        // Kept even after a cut line, so that the next reply stays a line of its own.
        buffer_.append('\n');
        lineLength_ = 0;
        at = feed + 1;
    }
}

std::optional<QByteArray> ReplyGatherer::add(const QByteArray& chunk) {
    if (chunk.isEmpty()) return std::nullopt;
    if (lineLength_ + chunk.size() <= kLineLimit) {
        // No line in it can be too long: the usual chunk of a few short replies.
        buffer_.append(chunk);
        const qsizetype feed = chunk.lastIndexOf('\n');
        // After "o", the chunk "k\nab" has its feed at 1, leaving 4 - 1 - 1 = 2 bytes in the new
        // line.
        lineLength_ = feed < 0 ? lineLength_ + chunk.size() : chunk.size() - feed - 1;
    } else {
        appendCapped(chunk);
    }
    if (chunk.back() == '\n') {
        QByteArray whole;
        // The swap leaves buffer_ empty, and lineLength_ is already 0 because the chunk ended in a
        // feed.
        whole.swap(buffer_);
        return whole;
    }
    // A peer whose chunks never end a line must not pile up complete lines either.
    const qsizetype complete = buffer_.lastIndexOf('\n') + 1;
    // Also covers a buffer without any feed, where complete is 0. What stays behind is under 4096
    // bytes of complete lines and at most 4096 of the open one.
    if (complete < kLineLimit) return std::nullopt;
    QByteArray lines = buffer_.left(complete);
    // Only the unfinished line remains, so lineLength_ still describes it and needs no change.
    buffer_.remove(0, complete);
    return lines;
}

}  // namespace kx
