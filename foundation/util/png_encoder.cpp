#include "foundation/util/png_encoder.h"

#include <zlib.h>

#include <QColorSpace>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "foundation/util/image_ex.h"

namespace kx {

namespace {

constexpr size_t kPixelBytes = 4;
constexpr int kBandRows = 16;
// The size of the PNG library's deflate buffer, and so of every IDAT chunk but the last.
constexpr uInt kChunkBytes = 8192;

QByteArray savedByQt(const QImage& image) {
    return ImageEx::toBytes(image).value_or(QByteArray());
}

bool isDirectFormat(QImage::Format format) {
    switch (format) {
        case QImage::Format_RGB32:
        case QImage::Format_ARGB32:
        case QImage::Format_ARGB32_Premultiplied:
        case QImage::Format_RGBX8888:
        case QImage::Format_RGBA8888:
        case QImage::Format_RGBA8888_Premultiplied:
            return true;
        default:
            return false;
    }
}

// A residual byte read as signed, as a magnitude: min(v, 256 - v), which 0x80 keeps at 128.
inline uint8_t magnitude(uint8_t v) {
    return std::min<uint8_t>(v, uint8_t(-v));
}

inline uint8_t paethPredictor(int a, int b, int c) {
    const int p = b - c;
    const int q = a - c;
    const int pa = p < 0 ? -p : p;
    const int pb = q < 0 ? -q : q;
    const int pc = (p + q) < 0 ? -(p + q) : p + q;
    return uint8_t((pa <= pb && pa <= pc) ? a : (pb <= pc) ? b : c);
}

// One row's residuals under a filter. The first pixel has nothing to its left: a and c are zero
// there. Written as plain loops without branches so that the compiler can vectorise them.
void residuals(int filter, const uint8_t* row, const uint8_t* prev, size_t n, uint8_t* out) {
    const size_t head = std::min(n, kPixelBytes);
    switch (filter) {
        case 1:
            for (size_t i = 0; i < head; ++i) out[i] = row[i];
            for (size_t i = head; i < n; ++i) out[i] = uint8_t(row[i] - row[i - kPixelBytes]);
            break;
        case 2:
            for (size_t i = 0; i < n; ++i) out[i] = uint8_t(row[i] - prev[i]);
            break;
        case 3:
            for (size_t i = 0; i < head; ++i) out[i] = uint8_t(row[i] - (prev[i] >> 1));
            for (size_t i = head; i < n; ++i)
                out[i] = uint8_t(row[i] - ((unsigned(row[i - kPixelBytes]) + prev[i]) >> 1));
            break;
        case 4:
            for (size_t i = 0; i < head; ++i) out[i] = uint8_t(row[i] - prev[i]);
            for (size_t i = head; i < n; ++i)
                out[i] =
                    uint8_t(row[i] - paethPredictor(row[i - kPixelBytes], prev[i], prev[i - kPixelBytes]));
            break;
        default:
            std::memcpy(out, row, n);
    }
}

// The sum of the residuals' magnitudes, stopping once it reaches limit: only a sum below the
// best so far can win.
size_t magnitudeSum(const uint8_t* residual, size_t n, size_t limit) {
    constexpr size_t kBlock = 4096;  // 4096 * 128 fits the 32-bit block sum
    size_t sum = 0;
    for (size_t from = 0; from < n && sum < limit; from += kBlock) {
        const size_t to = std::min(n, from + kBlock);
        uint32_t block = 0;
        for (size_t i = from; i < to; ++i) block += magnitude(residual[i]);
        sum += block;
    }
    return sum;
}

// The filters the PNG library tries on a picture: all five, but on a single column none that looks
// left and on a single row none that looks up.
unsigned filtersFor(int width, int height) {
    unsigned allowed = 0b11111;  // bit f: filter f, from None (0) to Paeth (4)
    if (width == 1) allowed &= ~((1u << 1) | (1u << 3) | (1u << 4));
    if (height == 1) allowed &= ~((1u << 2) | (1u << 3) | (1u << 4));
    return allowed;
}

// The PNG library's default adaptive filtering: each row takes the allowed filter whose bytes,
// read as signed, have the smallest sum of magnitudes; on a tie the earlier of None, Sub, Up,
// Average, Paeth. out receives the filter's number and the filtered row; trial holds n bytes.
void filterRow(const uint8_t* row, const uint8_t* prev, size_t n, unsigned allowed, uint8_t* out,
               uint8_t* trial) {
    size_t best = magnitudeSum(row, n, SIZE_MAX);
    int chosen = 0;
    std::memcpy(out + 1, row, n);
    for (int filter = 1; filter < 5 && best > 0; ++filter) {
        if (!(allowed >> filter & 1u)) continue;
        residuals(filter, row, prev, n, trial);
        const size_t sum = magnitudeSum(trial, n, best);
        if (sum < best) {
            best = sum;
            chosen = filter;
            std::memcpy(out + 1, trial, n);
        }
    }
    out[0] = uint8_t(chosen);
}

void storeBigEndian(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = uint8_t(value >> (24 - 8 * i));
}

void putBigEndian(QByteArray& out, uint32_t value) {
    uint8_t bytes[4];
    storeBigEndian(bytes, value);
    out.append(reinterpret_cast<const char*>(bytes), 4);
}

void putChunk(QByteArray& out, const char* type, const uint8_t* data, uint32_t size) {
    putBigEndian(out, size);
    const qsizetype typeAt = out.size();
    out.append(type, 4);
    if (size > 0) out.append(reinterpret_cast<const char*>(data), size);
    putBigEndian(out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(out.constData() + typeAt), size + 4)));
}

// Converts and filters bands of rows on helper threads, in any order; the deflate takes them in
// order as each is ready.
class Bands {
public:
    Bands(const QImage& image, uint8_t* filtered)
        : image_(image),
          filtered_(filtered),
          rowBytes_(size_t(image.width()) * kPixelBytes),
          count_((image.height() + kBandRows - 1) / kBandRows),
          allowed_(filtersFor(image.width(), image.height())),
          ready_(size_t(count_), 0) {}

    void run() {
        for (int band = next_++; band < count_; band = next_++) {
            bool ok = true;
            try {
                filterBand(band);
            } catch (...) {
                ok = false;
            }
            {
                std::lock_guard lock(mutex_);
                ready_[size_t(band)] = ok ? 1 : 2;
            }
            changed_.notify_all();
        }
    }

    // False when the band could not be made.
    bool waitFor(int band) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return ready_[size_t(band)] != 0; });
        return ready_[size_t(band)] == 1;
    }

    // Stops handing out bands, for a deflate that gave up.
    void cancel() { next_ = count_; }

    int count() const { return count_; }

private:
    // The band's rows and the row above it, converted as QImage::convertToFormat converts them.
    QImage convertedRows(int first, int rows) const {
        const QImage source(image_.constScanLine(first), image_.width(), rows, image_.bytesPerLine(),
                            image_.format());
        return source.convertToFormat(QImage::Format_RGBA8888);
    }

    void filterBand(int band) {
        const int first = band * kBandRows;
        const int rows = std::min(kBandRows, image_.height() - first);
        const int from = std::max(0, first - 1);
        const QImage converted = convertedRows(from, rows + (first - from));
        const std::vector<uint8_t> zeros(first == 0 ? rowBytes_ : 0, 0);
        std::vector<uint8_t> trial(rowBytes_);
        for (int y = first; y < first + rows; ++y) {
            const uint8_t* row = converted.constScanLine(y - from);
            const uint8_t* prev = y == 0 ? zeros.data() : converted.constScanLine(y - 1 - from);
            filterRow(row, prev, rowBytes_, allowed_, filtered_ + size_t(y) * (rowBytes_ + 1), trial.data());
        }
    }

    const QImage& image_;
    uint8_t* filtered_;
    const size_t rowBytes_;
    const int count_;
    const unsigned allowed_;
    std::atomic<int> next_{0};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<char> ready_;  // 0 not yet, 1 ready, 2 failed
};

// The IDAT chunks as the PNG library writes them: one level-6, filtered-strategy deflate stream
// with a 32 KiB window, cut into chunks of its buffer's size.
class IdatWriter {
public:
    explicit IdatWriter(QByteArray& out) : out_(out) {
        ok_ = deflateInit2(&stream_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 8, Z_FILTERED) == Z_OK;
        stream_.next_out = buffer_;
        stream_.avail_out = kChunkBytes;
    }
    ~IdatWriter() {
        if (ok_) deflateEnd(&stream_);
    }
    IdatWriter(const IdatWriter&) = delete;
    IdatWriter& operator=(const IdatWriter&) = delete;

    bool ok() const { return ok_; }

    bool add(const uint8_t* data, size_t size, bool last) {
        stream_.next_in = const_cast<Bytef*>(data);
        stream_.avail_in = uInt(size);
        for (;;) {
            const int result = deflate(&stream_, last ? Z_FINISH : Z_NO_FLUSH);
            if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) return false;
            if (stream_.avail_out == 0) {
                putChunk(out_, "IDAT", buffer_, kChunkBytes);
                stream_.next_out = buffer_;
                stream_.avail_out = kChunkBytes;
                continue;
            }
            if (result == Z_STREAM_END) {
                if (stream_.avail_out < kChunkBytes)
                    putChunk(out_, "IDAT", buffer_, kChunkBytes - stream_.avail_out);
                return true;
            }
            if (stream_.avail_in == 0 && !last) return true;
        }
    }

private:
    QByteArray& out_;
    z_stream stream_{};
    Bytef buffer_[kChunkBytes];
    bool ok_ = false;
};

// The signature and every chunk, the IDAT data deflated band by band as the helpers finish them.
bool writeChunks(const QImage& image, Bands& bands, const uint8_t* filtered, QByteArray& out) {
    const size_t filteredRow = size_t(image.width()) * kPixelBytes + 1;
    out = QByteArray("\x89PNG\r\n\x1a\n", 8);
    out.reserve(qsizetype(filteredRow * size_t(image.height()) / 16 + 1024));
    uint8_t header[13] = {};
    storeBigEndian(header, uint32_t(image.width()));
    storeBigEndian(header + 4, uint32_t(image.height()));
    header[8] = 8;  // bits a sample
    header[9] = 6;  // red, green, blue and alpha
    putChunk(out, "IHDR", header, sizeof header);
    uint8_t resolution[9] = {};
    storeBigEndian(resolution, uint32_t(image.dotsPerMeterX()));
    storeBigEndian(resolution + 4, uint32_t(image.dotsPerMeterY()));
    resolution[8] = 1;  // per metre
    putChunk(out, "pHYs", resolution, sizeof resolution);

    {
        IdatWriter idat(out);
        bool ok = idat.ok();
        for (int band = 0; ok && band < bands.count(); ++band) {
            ok = bands.waitFor(band);
            const size_t first = size_t(band) * kBandRows;
            const size_t rows = std::min<size_t>(kBandRows, size_t(image.height()) - first);
            ok =
                ok && idat.add(filtered + first * filteredRow, rows * filteredRow, band + 1 == bands.count());
        }
        if (!ok) return false;
    }
    putChunk(out, "IEND", nullptr, 0);
    return true;
}

QByteArray encodeCovered(const QImage& image) {
    const size_t rowBytes = size_t(image.width()) * kPixelBytes;
    const size_t filteredRow = rowBytes + 1;
    const size_t filteredBytes = filteredRow * size_t(image.height());
    // Every byte is written by a band before the deflate reads it.
    const auto filtered = std::make_unique_for_overwrite<uint8_t[]>(filteredBytes);
    Bands bands(image, filtered.get());
    const int helpers = std::clamp(QThread::idealThreadCount() - 1, 1, 3);
    std::vector<std::thread> threads;
    threads.reserve(size_t(helpers));
    try {
        for (int i = 0; i < std::min(helpers, bands.count()); ++i)
            threads.emplace_back([&bands] { bands.run(); });
    } catch (const std::system_error&) {
        // Whatever threads did start share the bands with this one.
    }
    if (threads.empty()) bands.run();
    const auto joinAll = [&] {
        for (std::thread& thread : threads) thread.join();
    };

    QByteArray out;
    bool ok = false;
    try {
        ok = writeChunks(image, bands, filtered.get(), out);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    // The helpers must be gone before the bands and the buffer they write into.
    bands.cancel();
    joinAll();
    return ok ? out : QByteArray();
}

}  // namespace

bool PngEncoder::coversItself(const QImage& image) {
    if (image.isNull() || !image.textKeys().isEmpty() || image.colorSpace().isValid() ||
        !image.offset().isNull() || image.dotsPerMeterX() <= 0 || image.dotsPerMeterY() <= 0)
        return false;
    const qint64 filtered = (qint64(image.width()) * qint64(kPixelBytes) + 1) * image.height();
    return filtered > kMinFilteredBytes && filtered < (qint64(1) << 31);
}

QByteArray PngEncoder::encodeAsRgba8888(const QImage& image) {
    try {
        if (!coversItself(image)) return savedByQt(image.convertToFormat(QImage::Format_RGBA8888));
        if (!isDirectFormat(image.format()))
            return encodeCovered(image.convertToFormat(QImage::Format_RGBA8888));
        return encodeCovered(image);
    } catch (const std::bad_alloc&) {
        return {};  // as QImage::save fails on a picture too large for memory
    }
}

}  // namespace kx
