#include "image_library/core/pixel_gcode_converter.h"

#include <cerrno>
#include <charconv>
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

class FileSink : public GcodeSink {
public:
    explicit FileSink(std::FILE* file) : file_(file) {}
    void write(std::string_view text) override {
        if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) {
            throw Failure("Output file can't be written!! " + systemError(errno));
        }
    }

private:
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

void GcodeLineWriter::appendX(std::string& line, int32_t x) {
    line += 'X';
    appendFixed2(line, static_cast<float>(x) / resolution_);
    headX_ = x;
}

void GcodeLineWriter::appendY(std::string& line, int32_t y) {
    line += 'Y';
    appendFixed2(line, heightMm_ - static_cast<float>(y) / resolution_);
    headY_ = y;
}

void GcodeLineWriter::appendSegmentEnd(std::string& line) {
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
    appendInt(line, current_.power);
    line += '\n';
}

void GcodeLineWriter::addPoint(int32_t x, int32_t y, int32_t power) {
    std::string line;
    if (first_) {
        line += "G0";
        appendX(line, x);
        appendY(line, y);
        line += "S0\n";
        pendingG1_ = true;
        first_ = false;
        start_ = {x, y, 0};
        current_ = {x, y, power};
        sink_.write(line);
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
        appendInt(line, current_.power);
        line += '\n';
        pendingG1_ = false;
        start_ = current_;
        current_ = {x, y, power};
        sink_.write(line);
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
    sink_.write(line);
}

void GcodeLineWriter::close() {
    std::string line;
    appendSegmentEnd(line);
    sink_.write(line);
}

void writePixelGcode(std::span<const uint8_t> pixels, const PixelGcodeParams& params, GcodeSink& sink) {
    checkPixelBuffer(pixels, params.width, params.height, "imagePixel2GCode");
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
    sink.write(header);

    GcodeLineWriter writer(sink, params.resolution, params.heightMm);
    const uint32_t width = params.width;
    const uint32_t height = params.height;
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
    checkPixelBuffer(pixels, params.width, params.height, "imagePixel2GCode");
    if (outputPath.find('\0') != std::string::npos) {
        throw Failure("Output file can't be created!! the path holds a NUL character");
    }
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(outputPath.c_str(), "wb"));
    if (!file) throw Failure("Output file can't be created!! " + systemError(errno));
    static constexpr size_t kBufferSize = 1 << 16;
    std::setvbuf(file.get(), nullptr, _IOFBF, kBufferSize);

    printLine("imagePixel2GCode 003 decode mh:" + shortest(params.heightMm) +
              " unit:" + shortest(params.resolution) + " ltwh:" + std::to_string(params.left) + "." +
              std::to_string(params.top) + "." + std::to_string(params.width) + "." +
              std::to_string(params.height) + "!");
    FileSink sink(file.get());
    writePixelGcode(pixels, params, sink);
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
