#pragma once

// The dither as one plain sequential pass over a full plane of errors: the reference the library's
// threaded dither must match to the bit, in the tests and in the benchmark.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "image_library/core/pixels.h"

namespace tq::reference {

// `errors` is working space, reused between calls so a timed loop does not allocate.
inline void plainDither(std::vector<uint8_t>& px, uint32_t width, uint32_t height, float contrast,
                        float brightness, bool invert, uint8_t alphaMin, std::vector<float>& errors) {
    const size_t n = static_cast<size_t>(width) * height;
    for (size_t i = 0; i < n; ++i) {
        uint8_t* p = px.data() + i * 4;
        if (p[3] < alphaMin) {
            p[0] = p[1] = p[2] = p[3] = 0;
            continue;
        }
        uint8_t v = tq::toByte(tq::greyOf(p) * (contrast + 1.0f) + brightness * 255.0f);
        if (invert) v ^= 0xFF;
        p[0] = p[1] = p[2] = v;
    }
    errors.assign(n, 0.0f);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const size_t i = static_cast<size_t>(y) * width + x;
            uint8_t* p = px.data() + i * 4;
            const uint8_t e = tq::toByte(static_cast<float>(p[0]) + errors[i]);
            const uint8_t q = e >= 128 ? 255 : 0;
            p[0] = p[1] = p[2] = q;
            const float f = static_cast<float>(int(e) - int(q)) / 8.0f;
            if (f == 0.0f) continue;
            if (x + 1 < width) errors[i + 1] += f;
            if (x + 2 < width) errors[i + 2] += f;
            if (y + 1 < height) {
                if (x >= 1) errors[i + width - 1] += f;
                errors[i + width] += f;
                if (x + 1 < width) errors[i + width + 1] += f;
            }
            if (y + 2 < height) errors[i + 2 * size_t(width)] += f;
        }
    }
}

}  // namespace tq::reference
