// kx-fuzz-deps: kx_device
// The engraver's replies on arbitrary bytes, split into chunks as the serial reader delivers them:
// parsing must end and never throw, whatever the engraver (or a noisy cable) sends.
#include <QByteArray>
#include <cstdint>

#include "device/reply_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks the chunk size, so split replies are explored too.
    const size_t chunk = 1 + data[0] % 64;
    const bool isSending = data[0] & 0x80;
    kx::ReplyGatherer gatherer;
    for (size_t at = 1; at < size; at += chunk) {
        const QByteArray piece(reinterpret_cast<const char*>(data + at), qsizetype(std::min(chunk, size - at)));
        if (auto buffer = gatherer.add(piece)) (void)kx::ReplyParser::parse(*buffer, isSending);
    }
    (void)kx::ReplyParser::parse(gatherer.pending(), isSending);
    return 0;
}
