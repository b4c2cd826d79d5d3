#include "image_library/core/pixel_gcode_converter.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>

#include "image_library/core/failure.h"
#include "image_library/core/parallel.h"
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
    ownCache_ = std::make_shared<CoordinateCache>();
    ownCache_->minX = minX;
    ownCache_->minY = minY;
    ownCache_->x.assign(static_cast<size_t>(int64_t(maxX) - minX + 1), Formatted{});
    ownCache_->y.assign(static_cast<size_t>(int64_t(maxY) - minY + 1), Formatted{});
    cache_ = ownCache_;
}

namespace {

void formatInto(GcodeLineWriter::Formatted& f, float machine) {
    std::string text;
    appendFixed2(text, machine);
    // Longer texts (only for absurd heights) are never cached and are formatted at each use.
    if (text.size() > sizeof f.text) return;
    f.length = static_cast<uint8_t>(text.size());
    std::memcpy(f.text, text.data(), f.length);
}

}  // namespace

std::shared_ptr<const GcodeLineWriter::CoordinateCache> GcodeLineWriter::completeCoordinateCache() {
    if (!ownCache_) return nullptr;
    for (size_t i = 0; i < ownCache_->x.size(); ++i) {
        if (ownCache_->x[i].length == 0)
            formatInto(ownCache_->x[i], static_cast<float>(ownCache_->minX + int64_t(i)) / resolution_);
    }
    for (size_t i = 0; i < ownCache_->y.size(); ++i) {
        if (ownCache_->y[i].length == 0)
            formatInto(ownCache_->y[i],
                       heightMm_ - static_cast<float>(ownCache_->minY + int64_t(i)) / resolution_);
    }
    ownCache_->complete = true;
    return ownCache_;
}

void GcodeLineWriter::shareCoordinates(std::shared_ptr<const CoordinateCache> cache) {
    ownCache_.reset();
    cache_ = std::move(cache);
}

void GcodeLineWriter::appendCached(LineBuffer& line, int32_t value, bool isX) {
    if (cache_) {
        const std::vector<Formatted>& slots = isX ? cache_->x : cache_->y;
        const int64_t slot = int64_t(value) - (isX ? cache_->minX : cache_->minY);
        if (slot >= 0 && slot < static_cast<int64_t>(slots.size())) {
            const Formatted& f = slots[static_cast<size_t>(slot)];
            if (f.length != 0) {
                line.append(f.text, f.length);
                return;
            }
            const float machine = isX ? static_cast<float>(value) / resolution_
                                      : heightMm_ - static_cast<float>(value) / resolution_;
            if (ownCache_ && !ownCache_->complete) {
                Formatted& own = (isX ? ownCache_->x : ownCache_->y)[static_cast<size_t>(slot)];
                formatInto(own, machine);
                if (own.length != 0) {
                    line.append(own.text, own.length);
                    return;
                }
            }
        }
    }
    const float machine =
        isX ? static_cast<float>(value) / resolution_ : heightMm_ - static_cast<float>(value) / resolution_;
    std::string text;
    appendFixed2(text, machine);
    line += text;
}

GcodeLineWriter::State GcodeLineWriter::state() const {
    return {start_, current_, headX_, headY_, pendingG1_, first_};
}

void GcodeLineWriter::restore(const State& state) {
    start_ = state.start;
    current_ = state.current;
    headX_ = state.headX;
    headY_ = state.headY;
    pendingG1_ = state.pendingG1;
    first_ = state.first;
}

GcodeLineWriter::State GcodeLineWriter::afterTravelTo(int32_t x, int32_t y, int32_t power) {
    return {{x, y, 0}, {x, y, power}, x, y, true, false};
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
    appendCached(line, x, true);
    headX_ = x;
}

void GcodeLineWriter::appendY(LineBuffer& line, int32_t y) {
    line += 'Y';
    appendCached(line, y, false);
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

namespace {

std::string headerText(const PixelGcodeParams& params) {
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
    return header;
}

void cacheCoordinates(GcodeLineWriter& writer, const PixelGcodeParams& params) {
    // Points lie in left .. left + width - 1 and top .. top + height - 1; a lone pixel's burn also
    // reaches one row above, or row 1.
    if (static_cast<uint64_t>(params.width) + params.height > (1u << 24)) return;
    const int64_t maxX = int64_t(params.left) + std::max<int64_t>(params.width, 1) - 1;
    const int64_t minY = std::min<int64_t>(int64_t(params.top) - 1, 1);
    const int64_t maxY = std::max<int64_t>(int64_t(params.top) + std::max<int64_t>(params.height, 1) - 1, 1);
    if (maxX <= INT32_MAX && minY >= INT32_MIN && maxY <= INT32_MAX) {
        writer.cacheCoordinates(params.left, int32_t(maxX), int32_t(minY), int32_t(maxY));
    }
}

// The burned pixels in the order they are written. The scan is a sequence of lines: columns in
// column order, rows from the bottom up in row order, every other line run backwards.
class Scan {
public:
    Scan(std::span<const uint8_t> pixels, const PixelGcodeParams& params)
        : pixels_(pixels.data()),
          params_(params),
          columnOrder_(params.width < params.height && !params.roller) {}

    uint32_t lineCount() const { return columnOrder_ ? params_.width : params_.height; }
    uint32_t lineLength() const { return columnOrder_ ? params_.height : params_.width; }

    // Calls f(x, y, power) for each burned pixel of lines [begin, end) until f answers false.
    template <class F>
    void forEach(uint32_t begin, uint32_t end, F&& f) const {
        const uint32_t width = params_.width;
        const uint32_t height = params_.height;
        if (columnOrder_) {
            for (uint32_t c = begin; c < end; ++c) {
                for (uint32_t i = 0; i < height; ++i) {
                    const uint32_t r = c % 2 == 0 ? i : height - 1 - i;
                    const uint8_t* px = at(c, r);
                    if (px[3] > 100 && !point(c, r, px, f)) return;
                }
            }
        } else {
            for (uint32_t n = begin; n < end; ++n) {
                const uint32_t r = height - 1 - n;
                for (uint32_t i = 0; i < width; ++i) {
                    const uint32_t c = n % 2 == 0 ? i : width - 1 - i;
                    const uint8_t* px = at(c, r);
                    if (px[3] > 100 && px[2] != 255 && !point(c, r, px, f)) return;
                }
            }
        }
    }

private:
    const uint8_t* at(uint32_t c, uint32_t r) const {
        return pixels_ + (static_cast<size_t>(params_.width) * r + c) * 4;
    }
    template <class F>
    bool point(uint32_t c, uint32_t r, const uint8_t* px, F& f) const {
        const auto power = static_cast<int32_t>(static_cast<int64_t>(255 - px[2]) * params_.power / 255);
        return f(static_cast<int32_t>(static_cast<int64_t>(params_.left) + c),
                 static_cast<int32_t>(static_cast<int64_t>(params_.top) + r), power);
    }

    const uint8_t* pixels_;
    const PixelGcodeParams& params_;
    bool columnOrder_;
};

}  // namespace

void writePixelGcode(std::span<const uint8_t> pixels, const PixelGcodeParams& params, GcodeSink& sink) {
    checkArguments(pixels, params);
    sink.buffer() += headerText(params);
    sink.written();

    GcodeLineWriter writer(sink, params.resolution, params.heightMm);
    cacheCoordinates(writer, params);
    const Scan scan(pixels, params);
    scan.forEach(0, scan.lineCount(), [&writer](int32_t x, int32_t y, int32_t power) {
        writer.addPoint(x, y, power);
        return true;
    });
    writer.close();
}

namespace {

// Bands of lines encoded on several threads. A band's text depends on the state the band before
// left behind, but only up to its first point that is more than one pixel away from the point
// before it: that point always starts a new segment with a travel, after which the state is known.
// So a worker writes each band from that point on, and the thread that writes the file runs the
// few points before it with the real state, then appends the worker's text and carries on from the
// state the worker ended in. A band without such a point is written whole by that thread.
class BandEncoder {
public:
    BandEncoder(std::span<const uint8_t> pixels, const PixelGcodeParams& params, std::FILE* file,
                unsigned threads)
        : params_(params), scan_(pixels, params), file_(file), window_(threads + 2), slots_(window_) {
        const uint32_t lines = scan_.lineCount();
        const uint32_t perBand = std::max<uint32_t>(
            1, static_cast<uint32_t>(kPixelsPerBand / std::max<uint32_t>(1, scan_.lineLength())));
        for (uint32_t begin = 0; begin < lines; begin += perBand) {
            bands_.emplace_back();
            bands_.back().begin = begin;
            bands_.back().end = std::min(lines, begin + perBand);
        }
    }

    void run(unsigned thread) {
        if (thread == 0) {
            writeInOrder();
        } else {
            encodeWhileWanted();
        }
    }

private:
    static constexpr size_t kPixelsPerBand = size_t(1) << 16;

    // Writes into a buffer kept from an earlier band: fresh memory for every band would cost page
    // faults and copies as it grows.
    class TextSink : public GcodeSink {
    public:
        explicit TextSink(std::string&& reused) {
            buffer_ = std::move(reused);
            buffer_.clear();
            buffer_.reserve(kPixelsPerBand * 8);
        }
    };

    struct Band {
        uint32_t begin = 0;
        uint32_t end = 0;
        bool ready = false;
        bool synced = false;      // the band has a point that starts a segment whatever came before
        uint64_t leadPoints = 0;  // points up to and including that one, for the writing thread
        GcodeLineWriter::State endState;
        std::string text;
        std::exception_ptr error;
    };

    std::string& slotOf(const Band& band) {
        return slots_[static_cast<size_t>(&band - bands_.data()) % window_];
    }

    void encode(Band& band) {
        try {
            TextSink sink(std::move(slotOf(band)));
            GcodeLineWriter writer(sink, params_.resolution, params_.heightMm);
            writer.shareCoordinates(cache_);
            bool synced = false;
            uint64_t count = 0;
            int32_t lastX = 0;
            int32_t lastY = 0;
            scan_.forEach(band.begin, band.end, [&](int32_t x, int32_t y, int32_t power) {
                if (synced) {
                    writer.addPoint(x, y, power);
                    return true;
                }
                if (count > 0 && (std::abs(int64_t(x) - lastX) > 1 || std::abs(int64_t(y) - lastY) > 1)) {
                    synced = true;
                    writer.restore(GcodeLineWriter::afterTravelTo(x, y, power));
                }
                lastX = x;
                lastY = y;
                ++count;
                return true;
            });
            band.synced = synced;
            band.leadPoints = count;
            band.endState = writer.state();
            band.text = std::move(sink.buffer());
        } catch (...) {
            band.error = std::current_exception();
        }
        std::lock_guard lock(mutex_);
        band.ready = true;
        changed_.notify_all();
    }

    void encodeWhileWanted() {
        for (;;) {
            size_t index;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] {
                    return stop_ || next_ >= bands_.size() || (cacheReady_ && next_ < written_ + window_);
                });
                if (stop_ || next_ >= bands_.size()) return;
                index = next_++;
            }
            encode(bands_[index]);
        }
    }

    void writeInOrder() {
        try {
            FileSink sink(file_);
            sink.buffer() += headerText(params_);
            GcodeLineWriter writer(sink, params_.resolution, params_.heightMm);
            cacheCoordinates(writer, params_);
            {
                // Formatted before any worker starts a band.
                std::lock_guard lock(mutex_);
                cache_ = writer.completeCoordinateCache();
                cacheReady_ = true;
            }
            changed_.notify_all();
            for (size_t i = 0; i < bands_.size(); ++i) {
                Band& band = bands_[i];
                bool mine = false;
                {
                    std::unique_lock lock(mutex_);
                    // A band nobody has taken yet (too few threads) is encoded here.
                    if (next_ <= i) {
                        next_ = i + 1;
                        mine = true;
                    }
                }
                if (mine) encode(band);
                {
                    std::unique_lock lock(mutex_);
                    changed_.wait(lock, [&] { return band.ready; });
                }
                if (band.error) std::rethrow_exception(band.error);
                uint64_t left = band.synced ? band.leadPoints : UINT64_MAX;
                scan_.forEach(band.begin, band.end, [&](int32_t x, int32_t y, int32_t power) {
                    writer.addPoint(x, y, power);
                    return --left > 0;
                });
                if (band.synced) {
                    sink.flush();
                    if (std::fwrite(band.text.data(), 1, band.text.size(), file_) != band.text.size())
                        throw Failure("Output file can't be written!! " + systemError(errno));
                    writer.restore(band.endState);
                }
                // The next band to use this buffer is taken only after written_ passes this one.
                slotOf(band) = std::move(band.text);
                {
                    std::lock_guard lock(mutex_);
                    written_ = i + 1;
                }
                changed_.notify_all();
            }
            writer.close();
            sink.flush();
        } catch (...) {
            {
                std::lock_guard lock(mutex_);
                stop_ = true;
            }
            changed_.notify_all();
            throw;
        }
    }

    const PixelGcodeParams& params_;
    const Scan scan_;
    std::FILE* file_;
    size_t window_;
    std::vector<std::string> slots_;
    std::vector<Band> bands_;
    std::shared_ptr<const GcodeLineWriter::CoordinateCache> cache_;
    bool cacheReady_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    size_t next_ = 0;
    size_t written_ = 0;
    bool stop_ = false;
};

}  // namespace

void writePixelGcodeToFile(std::span<const uint8_t> pixels, const PixelGcodeParams& params, std::FILE* file) {
    checkArguments(pixels, params);
    const unsigned threads = threadsFor(static_cast<size_t>(params.width) * params.height);
    if (threads < 2) {
        FileSink sink(file);
        writePixelGcode(pixels, params, sink);
        sink.flush();
        return;
    }
    BandEncoder encoder(pixels, params, file, threads);
    runOnThreads(threads, [&encoder](unsigned index) { encoder.run(index); });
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
    writePixelGcodeToFile(pixels, params, file.get());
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
