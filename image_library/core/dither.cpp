// Dither: contrast, brightness and invert into grey, then Atkinson error diffusion.
//
// The diffusion is sequential by nature, but a pixel only needs the rows above it to be a few
// columns ahead, so rows run as a wavefront: each thread takes a group of rows, sweeps them together
// (each row a few columns behind the one above, which gives the core several independent chains of
// work) and follows the group above it. Every error cell still receives its additions in the same
// order as in one plain top-to-bottom pass, so the result is the same to the bit.
#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "image_library/core/parallel.h"
#include "image_library/core/pixels.h"
#include "image_library/core/raster_ops.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tq {

namespace {

struct GreyParams {
    float gain;
    float lift;
    uint8_t minAlpha;
    bool invert;
};

void greyScalar(uint8_t* px, const GreyParams& g) {
    if (px[3] < g.minAlpha) {
        px[0] = px[1] = px[2] = px[3] = 0;
        return;
    }
    uint8_t v = toByte(greyOf(px) * g.gain + g.lift);
    if (g.invert) v ^= 0xFF;
    px[0] = px[1] = px[2] = v;
}

// The grey pass over `count` pixels, four at a time with the same single-precision operations in the
// same order as greyOf and toByte.
void greyPixels(uint8_t* px, size_t count, const GreyParams& g) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128 w0 = _mm_set1_ps(0.11f);
    const __m128 w1 = _mm_set1_ps(0.59f);
    const __m128 w2 = _mm_set1_ps(0.3f);
    const __m128 gain = _mm_set1_ps(g.gain);
    const __m128 lift = _mm_set1_ps(g.lift);
    const __m128 zero = _mm_setzero_ps();
    const __m128 top = _mm_set1_ps(255.0f);
    const __m128i byteMask = _mm_set1_epi32(0xFF);
    const __m128i alphaMask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const __m128i invertMask = _mm_set1_epi32(g.invert ? 0xFF : 0);
    const __m128i minAlpha = _mm_set1_epi32(g.minAlpha);
    for (; i + 4 <= count; i += 4) {
        auto* at = reinterpret_cast<__m128i*>(px + i * 4);
        const __m128i p = _mm_loadu_si128(at);
        const __m128 c0 = _mm_cvtepi32_ps(_mm_and_si128(p, byteMask));
        const __m128 c1 = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(p, 8), byteMask));
        const __m128 c2 = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(p, 16), byteMask));
        __m128 grey = _mm_mul_ps(w2, c2);
        grey = _mm_add_ps(grey, _mm_mul_ps(w1, c1));
        grey = _mm_add_ps(grey, _mm_mul_ps(w0, c0));
        __m128 v = _mm_add_ps(_mm_mul_ps(grey, gain), lift);
        // max answers its second operand for NaN, so NaN becomes 0 as in toByte.
        v = _mm_min_ps(_mm_max_ps(v, zero), top);
        __m128i b = _mm_xor_si128(_mm_cvttps_epi32(v), invertMask);
        b = _mm_or_si128(_mm_or_si128(b, _mm_slli_epi32(b, 8)), _mm_slli_epi32(b, 16));
        b = _mm_or_si128(b, _mm_and_si128(p, alphaMask));
        const __m128i dropped = _mm_cmpgt_epi32(minAlpha, _mm_srli_epi32(p, 24));
        _mm_storeu_si128(at, _mm_andnot_si128(dropped, b));
    }
#endif
    for (; i < count; ++i) greyScalar(px + i * 4, g);
}

constexpr uint32_t kLag = 4;        // columns a row stays behind the row above (3 would do)
constexpr uint32_t kGroupRows = 4;  // rows one thread sweeps together
constexpr uint32_t kBlock = 128;    // columns between looks at the group above
constexpr uint32_t kPad = 2;        // error cells beyond each end of a row, written and never read

// One row in a sweep. Cell x of the row receives, in this order: the additions of the rows above
// (already in `own`), then the error of pixel x - 2, then that of pixel x - 1; the last two are kept
// in registers.
struct RowRun {
    uint8_t* px = nullptr;
    const float* own = nullptr;
    float* next = nullptr;
    float* next2 = nullptr;
    float acc = 0;    // own[x] plus the error of x - 2
    float fprev = 0;  // the error of x - 1

    void start() {
        acc = own[0];
        fprev = 0;
    }
    void step(uint32_t x) {
        uint8_t* p = px + static_cast<size_t>(x) * 4;
        const uint8_t e = toByte(static_cast<float>(p[0]) + (acc + fprev));
        const uint8_t q = e >= 128 ? 255 : 0;
        p[0] = p[1] = p[2] = q;
        // An error of 0 is added like any other: x + 0 is x, as no cell ever holds -0.
        const float f = static_cast<float>(static_cast<int>(e) - static_cast<int>(q)) / 8.0f;
        next[int64_t(x) - 1] += f;
        next[x] += f;
        next[x + 1] += f;
        next2[x] += f;
        acc = own[x + 1] + fprev;
        fprev = f;
    }
};

class Diffusion {
public:
    Diffusion(uint8_t* pixels, uint32_t width, uint32_t height, unsigned threads, const GreyParams& grey)
        : pixels_(pixels),
          width_(width),
          height_(height),
          grey_(grey),
          groups_((height + kGroupRows - 1) / kGroupRows),
          stride_(width + 2 * kPad),
          ringRows_(threads * kGroupRows + kGroupRows + 4),
          ring_(static_cast<size_t>(ringRows_) * stride_, 0.0f),
          scratch_(static_cast<size_t>(threads) * 2 * stride_, 0.0f),
          done_(std::make_unique<std::atomic<uint32_t>[]>(groups_)) {
        for (uint32_t g = 0; g < groups_; ++g) done_[g].store(0, std::memory_order_relaxed);
    }

    void run(unsigned thread) {
        for (;;) {
            const uint32_t g = next_.fetch_add(1, std::memory_order_relaxed);
            if (g >= groups_) return;
            sweep(g, thread);
        }
    }

private:
    float* row(uint32_t y) { return ring_.data() + static_cast<size_t>(y % ringRows_) * stride_ + kPad; }

    // A short spin, then sleep until the group publishes again: on a busy machine the thread being
    // waited for may not be running, and a waiter that keeps its core keeps it from running.
    void waitFor(uint32_t group, uint32_t columns) {
        std::atomic<uint32_t>& done = done_[group];
        for (int spin = 0; spin < 256; ++spin) {
            if (done.load(std::memory_order_acquire) >= columns) return;
            SpinWait::relax();
        }
        for (uint32_t seen = done.load(std::memory_order_acquire); seen < columns;
             seen = done.load(std::memory_order_acquire)) {
            done.wait(seen, std::memory_order_acquire);
        }
    }

    void sweep(uint32_t g, unsigned thread) {
        const uint32_t y0 = g * kGroupRows;
        const uint32_t rows = std::min(kGroupRows, height_ - y0);
        // Rows y0 + 2 .. y0 + rows + 1 are first written by this group; their ring slots must have
        // been read to the end by the rows that held them before.
        const uint32_t lastNew = y0 + rows + 1;
        if (lastNew >= ringRows_) waitFor((lastNew - ringRows_) / kGroupRows, width_);
        for (uint32_t y = y0 + 2; y <= lastNew && y < height_; ++y) {
            if (y < ringRows_) continue;  // still zero from the start
            std::fill_n(row(y) - kPad, stride_, 0.0f);
        }
        greyPixels(pixels_ + static_cast<size_t>(y0) * width_ * 4, static_cast<size_t>(rows) * width_, grey_);

        float* scratch = scratch_.data() + static_cast<size_t>(thread) * 2 * stride_ + kPad;
        RowRun run[kGroupRows];
        for (uint32_t r = 0; r < rows; ++r) {
            const uint32_t y = y0 + r;
            run[r].px = pixels_ + static_cast<size_t>(y) * width_ * 4;
            run[r].own = row(y);
            run[r].next = y + 1 < height_ ? row(y + 1) : scratch;
            run[r].next2 = y + 2 < height_ ? row(y + 2) : scratch + stride_;
        }

        const uint32_t steps = width_ + kLag * (rows - 1);
        for (uint32_t s0 = 0; s0 < steps; s0 += kBlock) {
            const uint32_t s1 = std::min(steps, s0 + kBlock);
            // The first row reaches column s1 - 1 here: the row above must be kLag columns ahead.
            if (g > 0) waitFor(g - 1, std::min(s1 - 1 + kLag, width_));
            if (rows == kGroupRows && s0 > kLag * (kGroupRows - 1) && s1 <= width_) {
                for (uint32_t s = s0; s < s1; ++s) {
                    run[0].step(s);
                    run[1].step(s - kLag);
                    run[2].step(s - 2 * kLag);
                    run[3].step(s - 3 * kLag);
                }
            } else {
                for (uint32_t s = s0; s < s1; ++s) {
                    for (uint32_t r = 0; r < rows; ++r) {
                        const uint32_t lag = kLag * r;
                        if (s < lag || s - lag >= width_) continue;
                        // Its first cell is complete only once the row above has passed it.
                        if (s == lag) run[r].start();
                        run[r].step(s - lag);
                    }
                }
            }
            const uint32_t lastLag = kLag * (rows - 1);
            const uint32_t finished = s1 > lastLag ? std::min(s1 - lastLag, width_) : 0;
            done_[g].store(finished, std::memory_order_release);
            done_[g].notify_all();
        }
    }

    uint8_t* pixels_;
    uint32_t width_;
    uint32_t height_;
    GreyParams grey_;
    uint32_t groups_;
    size_t stride_;
    uint32_t ringRows_;
    std::vector<float> ring_;
    std::vector<float> scratch_;
    std::unique_ptr<std::atomic<uint32_t>[]> done_;
    std::atomic<uint32_t> next_{0};
};

}  // namespace

std::span<uint8_t> bitmapDitherInPlace(std::span<uint8_t> pixels, uint32_t width, uint32_t height,
                                       float contrast, float brightness, bool invert, int32_t alphaMin,
                                       float contrastBase) {
    printLine("imageDither width:" + std::to_string(width) + ", height:" + std::to_string(height) + "!");
    checkPixelBuffer(pixels, width, height, "bitmapDither");
    const size_t pixelCount = static_cast<size_t>(width) * height;
    const std::span<uint8_t> out = pixels.first(pixelCount * 4);
    if (pixelCount == 0) return out;

    const GreyParams grey{contrast + contrastBase, brightness * 255.0f, lowByte(alphaMin), invert};
    // Two threads at most: the wavefront stalls whenever any of its threads is off its core, which on
    // a machine busy with other work costs more than further threads bring (measured: three or more
    // were slower than one under load, two as fast as one).
    const unsigned threads = std::min(2u, threadsFor(pixelCount));
    Diffusion diffusion(out.data(), width, height, threads, grey);
    runOnThreads(threads, [&](unsigned index) { diffusion.run(index); });
    return out;
}

}  // namespace tq
