#pragma once

#include <cstdint>
#include <cstdio>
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
        char text[30];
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

    void addPoint(int32_t x, int32_t y, int32_t power);
    void close();  // writes the end of the last segment; also when no point came

    State state() const;
    void restore(const State& state);
    // The state right after a travel to the point, whatever came before it.
    static State afterTravelTo(int32_t x, int32_t y, int32_t power);

private:
    // One step's text (at most two lines of bounded length), collected without allocation and
    // handed to the sink in one append.
    class LineBuffer {
    public:
        void clear() { size_ = 0; }
        void append(const char* text, size_t length) {
            std::memcpy(data_ + size_, text, length);
            size_ += length;
        }
        void append(std::string_view text) { append(text.data(), text.size()); }
        LineBuffer& operator+=(char c) {
            data_[size_++] = c;
            return *this;
        }
        LineBuffer& operator+=(std::string_view text) {
            append(text);
            return *this;
        }
        std::string_view view() const { return {data_, size_}; }

    private:
        char data_[512];
        size_t size_ = 0;
    };

    void appendX(LineBuffer& line, int32_t x);
    void appendY(LineBuffer& line, int32_t y);
    void appendSegmentEnd(LineBuffer& line);
    void commit();

    void appendCached(LineBuffer& line, int32_t value, bool isX);
    void appendPower(LineBuffer& line, int32_t power);

    GcodeSink& sink_;
    LineBuffer line_;
    int32_t lastPower_ = 0;
    std::string lastPowerText_ = "0";
    std::shared_ptr<CoordinateCache> ownCache_;
    std::shared_ptr<const CoordinateCache> cache_;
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

// The same text, for a file: large pictures are encoded in bands of lines on several threads, each
// band into its own buffer, and the buffers are written in order.
void writePixelGcodeToFile(std::span<const uint8_t> pixels, const PixelGcodeParams& params, std::FILE* file);

// The whole operation: validates, creates (truncates) the file, writes, closes. Answers 32.
// Throws tq::Failure; nothing is written to the file before the pixels were checked.
uint32_t imagePixel2GCode(std::span<const uint8_t> pixels, const PixelGcodeParams& params,
                          const std::string& outputPath);

// Machine coordinates with exactly two decimals, independent of the process locale.
void appendFixed2(std::string& out, float value);

}  // namespace tq
