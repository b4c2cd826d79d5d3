#include "image_library/core/pixel_gcode_converter.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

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
    explicit FileSink(std::FILE* file) : file_(file) {}
    void written() override {
        if (buffer_.size() >= kBlock) flush();
    }
    void take(const char* data, size_t size) override {
        flush();
        write(data, size);
    }
    void flush() {
        if (buffer_.empty()) return;
        write(buffer_.data(), buffer_.size());
        buffer_.clear();
    }

private:
    void write(const char* data, size_t size) {
        if (std::fwrite(data, 1, size, file_) != size) {
            throw Failure("Output file can't be written!! " + systemError(errno));
        }
    }

private:
    static constexpr size_t kBlock = 1 << 16;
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
    : sink_(sink),
      block_(new char[kBlock + kSlack]),
      out_(block_.get()),
      resolution_(resolution),
      heightMm_(heightMm) {
    lastPowerText_.text[0] = '0';
    lastPowerText_.length = 1;
}

void GcodeLineWriter::useCache(std::shared_ptr<const CoordinateCache> cache) {
    cache_ = std::move(cache);
    xSlots_ = cache_ ? cache_->x.data() : nullptr;
    ySlots_ = cache_ ? cache_->y.data() : nullptr;
    xCount_ = cache_ ? cache_->x.size() : 0;
    yCount_ = cache_ ? cache_->y.size() : 0;
    minX_ = cache_ ? cache_->minX : 0;
    minY_ = cache_ ? cache_->minY : 0;
}

void GcodeLineWriter::cacheCoordinates(int32_t minX, int32_t maxX, int32_t minY, int32_t maxY) {
    ownCache_ = std::make_shared<CoordinateCache>();
    ownCache_->minX = minX;
    ownCache_->minY = minY;
    ownCache_->x.assign(static_cast<size_t>(int64_t(maxX) - minX + 1), Formatted{});
    ownCache_->y.assign(static_cast<size_t>(int64_t(maxY) - minY + 1), Formatted{});
    useCache(ownCache_);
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
    useCache(std::move(cache));
}

void GcodeLineWriter::flush() {
    sink_.take(block_.get(), static_cast<size_t>(out_ - block_.get()));
    out_ = block_.get();
}

inline void GcodeLineWriter::appendCoordinate(int32_t value, bool isX) {
    const Formatted* slots = isX ? xSlots_ : ySlots_;
    const uint64_t slot = static_cast<uint64_t>(int64_t(value) - (isX ? minX_ : minY_));
    if (slot < (isX ? xCount_ : yCount_) && slots[slot].length != 0) {
        putFormatted(slots[slot]);
        return;
    }
    appendUncached(value, isX);
}

void GcodeLineWriter::appendUncached(int32_t value, bool isX) {
    const float machine =
        isX ? static_cast<float>(value) / resolution_ : heightMm_ - static_cast<float>(value) / resolution_;
    if (ownCache_ && !ownCache_->complete) {
        const uint64_t slot = static_cast<uint64_t>(int64_t(value) - (isX ? minX_ : minY_));
        if (slot < (isX ? xCount_ : yCount_)) {
            Formatted& own = (isX ? ownCache_->x : ownCache_->y)[static_cast<size_t>(slot)];
            formatInto(own, machine);
            if (own.length != 0) {
                putFormatted(own);
                return;
            }
        }
    }
    std::string text;
    appendFixed2(text, machine);
    std::memcpy(out_, text.data(), text.size());
    out_ += text.size();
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

inline void GcodeLineWriter::appendPower(int32_t power) {
    if (power != lastPower_) {
        const auto result =
            std::to_chars(lastPowerText_.text, lastPowerText_.text + sizeof lastPowerText_.text, power);
        lastPowerText_.length = static_cast<uint8_t>(result.ptr - lastPowerText_.text);
        lastPower_ = power;
    }
    putFormatted(lastPowerText_);
}

inline void GcodeLineWriter::appendX(int32_t x) {
    put('X');
    appendCoordinate(x, true);
    headX_ = x;
}

inline void GcodeLineWriter::appendY(int32_t y) {
    put('Y');
    appendCoordinate(y, false);
    headY_ = y;
}

void GcodeLineWriter::appendSegmentEnd() {
    if (pendingG1_) put("G1");
    if (current_.x != start_.x) {
        appendX(current_.x);
        if (current_.y != start_.y) appendY(current_.y);
    } else if (current_.y != start_.y) {
        appendY(current_.y);
    } else {
        // A lone pixel is burned as a line one pixel long.
        appendY(current_.y == 0 ? 1 : current_.y - 1);
    }
    put('S');
    appendPower(current_.power);
    put('\n');
}

void GcodeLineWriter::addPointSlow(int32_t x, int32_t y, int32_t power) {
    if (first_) {
        put("G0");
        appendX(x);
        appendY(y);
        put("S0\n");
        pendingG1_ = true;
        first_ = false;
        start_ = {x, y, 0};
        current_ = {x, y, power};
        stepDone();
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
        if (pendingG1_) put("G1");
        if (current_.x != x) appendX(current_.x);
        if (current_.y != y) appendY(current_.y);
        put('S');
        appendPower(current_.power);
        put('\n');
        pendingG1_ = false;
        start_ = current_;
        current_ = {x, y, power};
        stepDone();
        return;
    }
    appendSegmentEnd();
    // The travel writes each coordinate where the head really is elsewhere (after a lone pixel it
    // stands one row away from the pixel).
    put("G0");
    if (headX_ != x) appendX(x);
    if (headY_ != y) appendY(y);
    put("S0\n");
    pendingG1_ = true;
    start_ = {x, y, 0};
    current_ = {x, y, power};
    stepDone();
}

void GcodeLineWriter::close() {
    appendSegmentEnd();
    flush();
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
          columnOrder_(params.width < params.height && !params.roller) {
        for (int blue = 0; blue < 256; ++blue)
            powers_[blue] = static_cast<int32_t>(static_cast<int64_t>(255 - blue) * params.power / 255);
    }

    uint32_t lineCount() const { return columnOrder_ ? params_.width : params_.height; }
    uint32_t lineLength() const { return columnOrder_ ? params_.height : params_.width; }

    // Calls f(x, y, power) for each burned pixel of the lines [begin, end), in order, until f
    // answers false.
    template <class F>
    void forEach(uint32_t begin, uint32_t end, F&& f) const {
        // Copied, since the calls may write anywhere as far as the compiler knows.
        const uint32_t width = params_.width;
        const uint32_t height = params_.height;
        const int64_t left = params_.left;
        const int64_t top = params_.top;
        const size_t stride = static_cast<size_t>(width) * 4;
        if (columnOrder_) {
            for (uint32_t c = begin; c < end; ++c) {
                const auto x = static_cast<int32_t>(left + c);
                const bool down = c % 2 == 0;
                const uint8_t* px = pixels_ + size_t(c) * 4 + (down ? 0 : stride * (height - 1));
                for (uint32_t i = 0; i < height; ++i, px = down ? px + stride : px - stride) {
                    if (px[3] <= 100) continue;
                    const uint32_t r = down ? i : height - 1 - i;
                    if (!f(x, static_cast<int32_t>(top + r), powers_[px[2]])) return;
                }
            }
        } else {
            for (uint32_t n = begin; n < end; ++n) {
                const uint32_t r = height - 1 - n;
                const auto y = static_cast<int32_t>(top + r);
                const uint8_t* row = pixels_ + stride * r;
                if (n % 2 == 0) {
                    for (uint32_t c = 0; c < width; ++c) {
                        const uint8_t* px = row + size_t(c) * 4;
                        if (px[3] > 100 && px[2] != 255 && !f(static_cast<int32_t>(left + c), y, powers_[px[2]]))
                            return;
                    }
                } else {
                    for (uint32_t c = width; c-- > 0;) {
                        const uint8_t* px = row + size_t(c) * 4;
                        if (px[3] > 100 && px[2] != 255 && !f(static_cast<int32_t>(left + c), y, powers_[px[2]]))
                            return;
                    }
                }
            }
        }
    }

private:
    const uint8_t* pixels_;
    const PixelGcodeParams& params_;
    bool columnOrder_;
    int32_t powers_[256];  // by the pixel's blue value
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

// Band buffers kept from one conversion for the next. A job converts one picture after another, and
// memory fresh from the system costs a page fault for every few kilobytes written into it, which on
// some machines takes longer than encoding the text. At most a few megabytes are kept.
std::mutex keptMutex;
std::vector<std::string> kept;

std::vector<std::string> takeBuffers(size_t count, size_t capacity) {
    std::vector<std::string> buffers;
    {
        std::lock_guard lock(keptMutex);
        while (buffers.size() < count && !kept.empty()) {
            buffers.push_back(std::move(kept.back()));
            kept.pop_back();
        }
    }
    buffers.resize(count);
    for (std::string& buffer : buffers) buffer.reserve(capacity);
    return buffers;
}

void keepBuffers(std::vector<std::string>&& buffers) {
    constexpr size_t kKeptBuffers = 10;
    constexpr size_t kLargestKept = size_t(1) << 21;
    std::lock_guard lock(keptMutex);
    for (std::string& buffer : buffers) {
        if (kept.size() >= kKeptBuffers) break;
        if (buffer.capacity() <= kLargestKept) kept.push_back(std::move(buffer));
    }
}

// Bands of lines encoded on several threads. A band's text depends on the state the band before
// left behind, but only up to its first point that is more than one pixel away from the point
// before it: that point always starts a new segment with a travel, after which the state is known.
// So a worker writes each band from that point on, and the thread that writes the file runs the
// few points before it with the real state, then appends the worker's text and carries on from the
// state the worker ended in. A band without such a point is written whole by that thread.
//
// The writing thread keeps to writing, which is the slowest stage once a few workers encode; it
// encodes a band itself only when no worker has taken it (one could not be started).
class BandEncoder {
public:
    BandEncoder(std::span<const uint8_t> pixels, const PixelGcodeParams& params, std::FILE* file,
                unsigned threads)
        : params_(params), scan_(pixels, params), file_(file), window_(threads + 2) {
        slots_ = takeBuffers(window_, kPixelsPerBand * 16);
        const uint32_t lines = scan_.lineCount();
        const uint32_t perBand = std::max<uint32_t>(
            1, static_cast<uint32_t>(kPixelsPerBand / std::max<uint32_t>(1, scan_.lineLength())));
        for (uint32_t begin = 0; begin < lines; begin += perBand) {
            bands_.emplace_back();
            bands_.back().begin = begin;
            bands_.back().end = std::min(lines, begin + perBand);
        }
    }

    ~BandEncoder() { keepBuffers(std::move(slots_)); }
    BandEncoder(const BandEncoder&) = delete;
    BandEncoder& operator=(const BandEncoder&) = delete;

    void run(unsigned thread) {
        if (thread == 0) {
            writeInOrder();
        } else {
            encodeWhileWanted();
        }
    }

private:
    static constexpr size_t kPixelsPerBand = size_t(1) << 15;

    // Collects a band's text in a buffer kept from an earlier band: fresh memory for every band
    // would cost a page fault for every few kilobytes of text.
    class TextSink : public GcodeSink {
    public:
        explicit TextSink(std::string&& reused) {
            buffer_ = std::move(reused);
            buffer_.clear();
        }
    };

    struct Band {
        uint32_t begin = 0;
        uint32_t end = 0;
        bool taken = false;
        bool ready = false;
        bool synced = false;      // the band has a point that starts a segment whatever came before
        uint64_t leadPoints = 0;  // points up to and including that one, for the writing thread
        GcodeLineWriter::State endState;
        std::string text;
        std::exception_ptr error;
    };

    std::string& slotOf(size_t index) { return slots_[index % window_]; }

    void encode(size_t index) {
        Band& band = bands_[index];
        try {
            TextSink sink(std::move(slotOf(index)));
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
            writer.flush();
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

    // The first band nobody has taken whose buffer is free, taken; -1 when there is none. Called
    // with the lock held.
    ptrdiff_t takeNext() {
        if (!cacheReady_) return -1;
        while (next_ < bands_.size() && bands_[next_].taken) ++next_;
        if (next_ >= bands_.size() || next_ >= written_ + window_) return -1;
        bands_[next_].taken = true;
        return static_cast<ptrdiff_t>(next_++);
    }

    void encodeWhileWanted() {
        for (;;) {
            ptrdiff_t index = -1;
            {
                std::unique_lock lock(mutex_);
                // takeNext first: it moves next_ past the bands the writing thread took itself.
                changed_.wait(lock, [&] {
                    if (stop_) return true;
                    index = takeNext();
                    return index >= 0 || next_ >= bands_.size();
                });
                if (stop_ || index < 0) return;
            }
            encode(static_cast<size_t>(index));
        }
    }

    // Waits until band i is ready; encodes it here when no worker has taken it.
    void awaitBand(size_t i) {
        std::unique_lock lock(mutex_);
        if (!bands_[i].taken) {
            bands_[i].taken = true;
            lock.unlock();
            encode(i);
            return;
        }
        changed_.wait(lock, [&] { return bands_[i].ready; });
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
                awaitBand(i);
                Band& band = bands_[i];
                if (band.error) std::rethrow_exception(band.error);
                uint64_t left = band.synced ? band.leadPoints : UINT64_MAX;
                scan_.forEach(band.begin, band.end, [&](int32_t x, int32_t y, int32_t power) {
                    writer.addPoint(x, y, power);
                    return --left > 0;
                });
                if (band.synced) {
                    writer.flush();
                    sink.take(band.text.data(), band.text.size());
                    writer.restore(band.endState);
                }
                // The band that uses this buffer next is taken only once written_ has passed this one.
                slotOf(i) = std::move(band.text);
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
    // Half the cores at most: the text has to pass through the kernel's page cache and writeback
    // threads, and an ordered pipeline stalls whenever one of its threads loses its core to them.
    const unsigned threads = std::min(threadsFor(static_cast<size_t>(params.width) * params.height),
                                      std::max(2u, std::thread::hardware_concurrency() / 2));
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
