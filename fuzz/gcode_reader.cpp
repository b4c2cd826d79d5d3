// kx-fuzz-deps: kx_canvas_vector
// The G-code reader on arbitrary bytes: it must end, every point it makes must be finite, and a
// reading in bands on several threads must give the same path to the bit.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "canvas/vector/gcode_parser.h"

namespace {

bool sameBits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto path = kx::GCodeStringEx::toPathFromGCode(text);
    if (path) {
        for (int k = 0; k < path->elementCount(); ++k) {
            const auto e = path->elementAt(k);
            if (!std::isfinite(e.x) || !std::isfinite(e.y)) std::abort();
        }
    }
    if (size == 0) return 0;
    // Threads are slow to start under the sanitizers: most inputs read their bands ahead on this
    // thread, which checks the same comparing and replaying.
    const unsigned threads = data[0] % 16 == 0 ? 3 : 1;
    const auto banded = kx::GCodeParser().parseInBands(text, 1 + data[0] / 16 % 24, threads);
    if (path.has_value() != banded.has_value()) std::abort();
    if (!path) return 0;
    if (path->elementCount() != banded->elementCount()) std::abort();
    for (int k = 0; k < path->elementCount(); ++k) {
        const auto e = path->elementAt(k);
        const auto f = banded->elementAt(k);
        if (e.type != f.type || !sameBits(e.x, f.x) || !sameBits(e.y, f.y)) std::abort();
    }
    return 0;
}
