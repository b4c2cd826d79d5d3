// kx-fuzz-deps: kx_canvas_vector
// The G-code reader on arbitrary bytes: it must end, and every point it makes must be finite.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "canvas/vector/gcode_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto path =
        kx::GCodeStringEx::toPathFromGCode(std::string_view(reinterpret_cast<const char*>(data), size));
    if (path) {
        for (int k = 0; k < path->elementCount(); ++k) {
            const auto e = path->elementAt(k);
            if (!std::isfinite(e.x) || !std::isfinite(e.y)) std::abort();
        }
    }
    return 0;
}
