#include "image_library/core/pixel_gcode_converter.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>

#include "image_library/core/failure.h"
#include "image_library/core/pixels.h"

namespace tq {

namespace {

void appendInt(std::string& out, int64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

std::string shortest(float value) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (result.ec != std::errc()) result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string systemError(int code) {
    return std::system_category().message(code);
}

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};

// Collects the lines and writes them in large blocks; memory stays at one block for any picture.
class FileSink : public GcodeSink {
public:
    explicit FileSink(std::FILE* file) : file_(file) { buffer_.reserve(kBlock + 256); }
    void written() override {
        if (buffer_.size() >= kBlock) flush();
    }
    void flush() {
        if (buffer_.empty()) return;
        if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) {
            throw Failure("Output file can't be written!! " + systemError(errno));
        }
        buffer_.clear();
    }

private:
    static constexpr size_t kBlock = 1 << 18;
    std::FILE* file_;
};

}  // namespace

void appendFixed2(std::string& out, float value) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    if (result.ec != std::errc()) result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

GcodeLineWriter::GcodeLineWriter(GcodeSink& sink, float resolution, float heightMm)
    : sink_(sink), resolution_(resolution), heightMm_(heightMm) {}

void GcodeLineWriter::cacheCoordinates(int32_t minX, int32_t maxX, int32_t minY, int32_t maxY) {
    minX_ = minX;
    minY_ = minY;
    xCache_.assign(static_cast<size_t>(int64_t(maxX) - minX + 1), Formatted{});
    yCache_.assign(static_cast<size_t>(int64_t(maxY) - minY + 1), Formatted{});
}

void GcodeLineWriter::appendCached(LineBuffer& line, std::vector<Formatted>& cache, int32_t min,
                                   int32_t value, bool isX) {
    const int64_t slot = int64_t(value) - min;
    if (slot >= 0 && slot < static_cast<int64_t>(cache.size()) &&
        cache[static_cast<size_t>(slot)].length != 0) {
        const Formatted& f = cache[static_cast<size_t>(slot)];
        line.append(f.text, f.length);
        return;
    }
    const float machine =
        isX ? static_cast<float>(value) / resolution_ : heightMm_ - static_cast<float>(value) / resolution_;
    if (slot < 0 || slot >= static_cast<int64_t>(cache.size())) {
        std::string text;
        appendFixed2(text, machine);
        line += text;
        return;
    }
    Formatted& f = cache[static_cast<size_t>(slot)];
    if (f.length == 0) {
        std::string text;
        appendFixed2(text, machine);
        f.length = static_cast<uint8_t>(std::min(text.size(), sizeof f.text));
        std::memcpy(f.text, text.data(), f.length);
        if (text.size() > sizeof f.text) {  // never for real coordinates; keep the exact text anyway
            f.length = 0;
            line += text;
            return;
        }
    }
    line.append(f.text, f.length);
}

void GcodeLineWriter::appendPower(LineBuffer& line, int32_t power) {
    if (power != lastPower_) {
        lastPowerText_.clear();
        appendInt(lastPowerText_, power);
        lastPower_ = power;
    }
    line += lastPowerText_;
}

void GcodeLineWriter::appendX(LineBuffer& line, int32_t x) {
    line += 'X';
    appendCached(line, xCache_, minX_, x, true);
    headX_ = x;
}

void GcodeLineWriter::appendY(LineBuffer& line, int32_t y) {
    line += 'Y';
    appendCached(line, yCache_, minY_, y, false);
    headY_ = y;
}

void GcodeLineWriter::appendSegmentEnd(LineBuffer& line) {
    if (pendingG1_) line += "G1";
    if (current_.x != start_.x) {
        appendX(line, current_.x);
        if (current_.y != start_.y) appendY(line, current_.y);
    } else if (current_.y != start_.y) {
        appendY(line, current_.y);
    } else {
        // A lone pixel is burned as a line one pixel long.
        appendY(line, current_.y == 0 ? 1 : current_.y - 1);
    }
    line += 'S';
    appendPower(line, current_.power);
    line += '\n';
}

void GcodeLineWriter::commit() {
    sink_.buffer() += line_.view();
    sink_.written();
}

void GcodeLineWriter::addPoint(int32_t x, int32_t y, int32_t power) {
    LineBuffer& line = line_;
    line.clear();
    if (first_) {
        line += "G0";
        appendX(line, x);
        appendY(line, y);
        line += "S0\n";
        pendingG1_ = true;
        first_ = false;
        start_ = {x, y, 0};
        current_ = {x, y, power};
        commit();
        return;
    }
    const bool continues = std::abs(int64_t(x) - current_.x) <= 1 && std::abs(int64_t(y) - current_.y) <= 1 &&
                           (x == start_.x || y == start_.y);
    if (continues) {
        // Extend silently only when nothing changes power: comparing with the segment start alone
        // would burn a white pixel between two black ones at the neighbours' power.
        if (power == start_.power && power == current_.power) {
            current_ = {x, y, power};
            return;
        }
        if (pendingG1_) line += "G1";
        if (current_.x != x) appendX(line, current_.x);
        if (current_.y != y) appendY(line, current_.y);
        line += 'S';
        appendPower(line, current_.power);
        line += '\n';
        pendingG1_ = false;
        start_ = current_;
        current_ = {x, y, power};
        commit();
        return;
    }
    appendSegmentEnd(line);
    // The travel writes each coordinate where the head really is elsewhere (after a lone pixel it
    // stands one row away from the pixel).
    line += "G0";
    if (headX_ != x) appendX(line, x);
    if (headY_ != y) appendY(line, y);
    line += "S0\n";
    pendingG1_ = true;
    start_ = {x, y, 0};
    current_ = {x, y, power};
    commit();
}

void GcodeLineWriter::close() {
    LineBuffer& line = line_;
    line.clear();
    appendSegmentEnd(line);
    commit();
}

namespace {

// A resolution of 0 or NaN would write "inf" and "nan" coordinates for the engraver to run.
void checkArguments(std::span<const uint8_t> pixels, const PixelGcodeParams& params) {
    checkPixelBuffer(pixels, params.width, params.height, "imagePixel2GCode");
    if (!std::isfinite(params.resolution) || !(params.resolution > 0.0f)) {
        throw Failure(
            "imagePixel2GCode: resolution must be a positive number of pixels per millimetre, got " +
            shortest(params.resolution));
    }
    if (!std::isfinite(params.heightMm)) {
        throw Failure("imagePixel2GCode: height in millimetres must be a number, got " +
                      shortest(params.heightMm));
    }
}

}  // namespace

void writePixelGcode(std::span<const uint8_t> pixels, const PixelGcodeParams& params, GcodeSink& sink) {
    checkArguments(pixels, params);
    int32_t speed = params.speed;
    std::string header;
    if (speed > 200000) {
        header += "M10010 E1\n";
        speed -= 200000;
    } else if (speed > 100000) {
        header += "M10010 E2\n";
        speed -= 100000;
    }
    if (params.heightMm <= 100.0f) header += "G0X0Y0";
    header += 'F';
    appendInt(header, speed);
    header += '\n';
    sink.buffer() += header;
    sink.written();

    GcodeLineWriter writer(sink, params.resolution, params.heightMm);
    const uint32_t width = params.width;
    const uint32_t height = params.height;
    // Points lie in left .. left + width - 1 and top .. top + height - 1; a lone pixel's burn also
    // reaches one row above, or row 1.
    if (static_cast<uint64_t>(width) + height <= (1u << 24)) {
        const int64_t maxX = int64_t(params.left) + std::max<int64_t>(width, 1) - 1;
        const int64_t minY = std::min<int64_t>(int64_t(params.top) - 1, 1);
        const int64_t maxY = std::max<int64_t>(int64_t(params.top) + std::max<int64_t>(height, 1) - 1, 1);
        if (maxX <= INT32_MAX && minY >= INT32_MIN && maxY <= INT32_MAX) {
            writer.cacheCoordinates(params.left, int32_t(maxX), int32_t(minY), int32_t(maxY));
        }
    }
    auto at = [&](uint32_t c, uint32_t r) {
        return pixels.data() + (static_cast<size_t>(width) * r + c) * 4;
    };
    auto powerOf = [&](const uint8_t* px) {
        return static_cast<int32_t>(static_cast<int64_t>(255 - px[2]) * params.power / 255);
    };
    auto point = [&](uint32_t c, uint32_t r, int32_t power) {
        writer.addPoint(static_cast<int32_t>(static_cast<int64_t>(params.left) + c),
                        static_cast<int32_t>(static_cast<int64_t>(params.top) + r), power);
    };

    if (width < height && !params.roller) {
        for (uint32_t c = 0; c < width; ++c) {
            for (uint32_t i = 0; i < height; ++i) {
                const uint32_t r = c % 2 == 0 ? i : height - 1 - i;
                const uint8_t* px = at(c, r);
                if (px[3] > 100) point(c, r, powerOf(px));
            }
        }
    } else {
        for (uint32_t n = 0; n < height; ++n) {
            const uint32_t r = height - 1 - n;
            for (uint32_t i = 0; i < width; ++i) {
                const uint32_t c = n % 2 == 0 ? i : width - 1 - i;
                const uint8_t* px = at(c, r);
                if (px[3] > 100 && px[2] != 255) point(c, r, powerOf(px));
            }
        }
    }
    writer.close();
}

uint32_t imagePixel2GCode(std::span<const uint8_t> pixels, const PixelGcodeParams& params,
                          const std::string& outputPath) {
    printLine("imagePixel2GCode start!");
    printLine("imagePixel2GCode image width: " + std::to_string(params.width) +
              ", height: " + std::to_string(params.height));
    checkArguments(pixels, params);
    if (outputPath.find('\0') != std::string::npos) {
        throw Failure("Output file can't be created!! the path holds a NUL character");
    }
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(outputPath.c_str(), "wb"));
    if (!file) throw Failure("Output file can't be created!! " + systemError(errno));

    printLine("imagePixel2GCode 003 decode mh:" + shortest(params.heightMm) +
              " unit:" + shortest(params.resolution) + " ltwh:" + std::to_string(params.left) + "." +
              std::to_string(params.top) + "." + std::to_string(params.width) + "." +
              std::to_string(params.height) + "!");
    FileSink sink(file.get());
    writePixelGcode(pixels, params, sink);
    sink.flush();
    printLine("imagePixel2GCode decode end!");
    printLine("imagePixel2GCode end!");
    // A full disk often shows only when the buffer is flushed, so closing is checked as well.
    std::FILE* raw = file.release();
    const bool flushed = std::fflush(raw) == 0;
    const int flushError = errno;
    const bool closed = std::fclose(raw) == 0;
    if (!flushed || !closed) {
        throw Failure("Output file can't be written!! " + systemError(flushed ? errno : flushError));
    }
    return 32;
}

}  // namespace tq
