#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tq {

struct PixelGcodeParams {
    int32_t left = 0;
    int32_t top = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    int32_t power = 0;
    int32_t speed = 0;  // feed rate, raised by 200000 or 100000 to choose a speed mode
    bool roller = false;
    float resolution = 10.0f;  // pixels per millimetre
    float heightMm = 100.0f;   // machine Y of image row 0
};

// Where the converter's text goes. The writer appends each step straight to the buffer and then
// calls written(), where a sink may pass the collected text on.
class GcodeSink {
public:
    virtual ~GcodeSink() = default;
    std::string& buffer() { return buffer_; }
    virtual void written() {}
    // A block of text from the writer; a sink that passes text on may take it without the copy.
    virtual void take(const char* data, size_t size) {
        buffer_.append(data, size);
        written();
    }

protected:
    std::string buffer_;
};

// Turns the stream of burned points into travel ("G0 ... S0") and burn lines.
class GcodeLineWriter {
public:
    struct Point {
        int32_t x = 0;
        int32_t y = 0;
        int32_t power = 0;
    };
    // Everything the text of the next point depends on.
    struct State {
        Point start;
        Point current;
        int32_t headX = 0;
        int32_t headY = 0;
        bool pendingG1 = false;
        bool first = true;
    };
    struct Formatted {
        char text[31] = {};
        uint8_t length = 0;  // 0: not formatted yet
    };
    struct CoordinateCache {
        std::vector<Formatted> x;
        std::vector<Formatted> y;
        int32_t minX = 0;
        int32_t minY = 0;
        bool complete = false;  // every slot formatted: read-only, shared by writers on several threads
    };

    GcodeLineWriter(GcodeSink& sink, float resolution, float heightMm);

    // Coordinates inside these bounds are formatted once and reused: a picture repeats each column
    // and row value many times, and formatting floats costs more than writing them.
    void cacheCoordinates(int32_t minX, int32_t maxX, int32_t minY, int32_t maxY);
    // Formats every coordinate of the bounds now and answers the cache for other writers to share.
    std::shared_ptr<const CoordinateCache> completeCoordinateCache();
    void shareCoordinates(std::shared_ptr<const CoordinateCache> cache);

    void addPoint(int32_t x, int32_t y, int32_t power) {
        // Most points of a picture carry on the segment at the same power: they move its end only.
        // Extending only when nothing changes power: comparing with the segment start alone would
        // burn a white pixel between two black ones at the neighbours' power.
        if (!first_ && power == start_.power && power == current_.power &&
            std::abs(int64_t(x) - current_.x) <= 1 && std::abs(int64_t(y) - current_.y) <= 1 &&
            (x == start_.x || y == start_.y)) {
            current_.x = x;
            current_.y = y;
            return;
        }
        addPointSlow(x, y, power);
    }
    void close();  // writes the end of the last segment; also when no point came, and flushes
    // Hands the text collected so far to the sink. The writer collects steps in a block of its own
    // and passes them on a block at a time, so whoever reads the sink's buffer directly flushes first.
    void flush();

    State state() const;
    void restore(const State& state);
    // The state right after a travel to the point, whatever came before it.
    static State afterTravelTo(int32_t x, int32_t y, int32_t power);

private:
    // Steps are written with plain stores into this block; every step fits in the slack, so the
    // only check per step is whether the block is full. Fixed-size copies may run past a text's end
    // into the slack, which is cheaper than copying its exact length.
    static constexpr size_t kBlock = size_t(1) << 16;
    static constexpr size_t kSlack = 1024;

    template <size_t N>
    void put(const char (&text)[N]) {
        std::memcpy(out_, text, N - 1);
        out_ += N - 1;
    }
    void put(char c) { *out_++ = c; }
    void putFormatted(const Formatted& f) {
        std::memcpy(out_, f.text, sizeof f.text);
        out_ += f.length;
    }
    void stepDone() {
        if (out_ >= block_.get() + kBlock) flush();
    }

    void addPointSlow(int32_t x, int32_t y, int32_t power);
    void appendX(int32_t x);
    void appendY(int32_t y);
    void appendSegmentEnd();
    void appendCoordinate(int32_t value, bool isX);
    void appendUncached(int32_t value, bool isX);
    void appendPower(int32_t power);
    void useCache(std::shared_ptr<const CoordinateCache> cache);

    GcodeSink& sink_;
    std::unique_ptr<char[]> block_;
    char* out_;
    int32_t lastPower_ = 0;
    Formatted lastPowerText_;
    std::shared_ptr<CoordinateCache> ownCache_;
    std::shared_ptr<const CoordinateCache> cache_;
    // Slots of the cache, indexed by the value itself (null without a cache).
    const Formatted* xSlots_ = nullptr;
    const Formatted* ySlots_ = nullptr;
    uint64_t xCount_ = 0;
    uint64_t yCount_ = 0;
    int32_t minX_ = 0;
    int32_t minY_ = 0;
    float resolution_;
    float heightMm_;
    Point start_;
    Point current_;
    // Where the last written line left the head; a lone pixel's burn ends one row away from it.
    int32_t headX_ = 0;
    int32_t headY_ = 0;
    bool pendingG1_ = false;
    bool first_ = true;
};

// The header (speed mode line, start line, feed rate), then the scan in column or row order.
void writePixelGcode(std::span<const uint8_t> pixels, const PixelGcodeParams& params, GcodeSink& sink);

// The same text, for a file. Large pictures are encoded in bands on helper threads while the calling
// thread writes the bands in order.
void writePixelGcodeToFile(std::span<const uint8_t> pixels, const PixelGcodeParams& params, std::FILE* file);

// The whole operation: validates, creates (truncates) the file, writes, closes. Answers 32.
// Throws tq::Failure; nothing is written to the file before the pixels were checked.
uint32_t imagePixel2GCode(std::span<const uint8_t> pixels, const PixelGcodeParams& params,
                          const std::string& outputPath);

// Machine coordinates with exactly two decimals, independent of the process locale.
void appendFixed2(std::string& out, float value);

}  // namespace tq
