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

// As QImage::convertToFormat converts it; a null picture when Qt runs out of memory.
QImage toRgba8888(const QImage& image) {
    if (const auto& hook = PngEncoder::conversionHook(); hook && !hook(image.height())) return {};
    return image.convertToFormat(QImage::Format_RGBA8888);
}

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

// Numbered jobs handed out in order to whichever thread asks, each marked done or failed for
// those that wait on it. A job that throws has failed.
class Jobs {
public:
    explicit Jobs(int count) : count_(count), state_(size_t(count), 0) {}

    // Runs jobs until none is left; `work(job)` answers whether it succeeded.
    template <class Work>
    void run(Work&& work) {
        for (int job = next_++; job < count_; job = next_++) {
            bool ok = false;
            try {
                ok = work(job);
            } catch (...) {
                ok = false;
            }
            {
                std::lock_guard lock(mutex_);
                state_[size_t(job)] = ok ? 1 : 2;
            }
            changed_.notify_all();
        }
    }

    // False when the job failed.
    bool waitFor(int job) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return state_[size_t(job)] != 0; });
        return state_[size_t(job)] == 1;
    }

    // Hands out no more jobs, for an encoding that gave up.
    void cancel() { next_ = count_; }

    int count() const { return count_; }

private:
    const int count_;
    std::atomic<int> next_{0};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<char> state_;  // 0 not yet, 1 done, 2 failed
};

// Converts and filters bands of rows on helper threads, in any order; a piece of the deflate
// stream waits for the bands it reads.
class Bands {
public:
    Bands(const QImage& image, uint8_t* filtered)
        : image_(image),
          filtered_(filtered),
          rowBytes_(size_t(image.width()) * kPixelBytes),
          allowed_(filtersFor(image.width(), image.height())),
          jobs_((image.height() + kBandRows - 1) / kBandRows) {}

    void run() {
        jobs_.run([this](int band) { return filterBand(band); });
    }

    // False when the band could not be made.
    bool waitFor(int band) { return jobs_.waitFor(band); }

    void cancel() { jobs_.cancel(); }

    int count() const { return jobs_.count(); }

private:
    // The band's rows and the row above it, converted as QImage::convertToFormat converts them.
    QImage convertedRows(int first, int rows) const {
        const QImage source(image_.constScanLine(first), image_.width(), rows, image_.bytesPerLine(),
                            image_.format());
        return toRgba8888(source);
    }

    // False when the band's rows could not be converted.
    bool filterBand(int band) {
        const int first = band * kBandRows;
        const int rows = std::min(kBandRows, image_.height() - first);
        const int from = std::max(0, first - 1);
        const QImage converted = convertedRows(from, rows + (first - from));
        if (converted.isNull()) return false;
        const std::vector<uint8_t> zeros(first == 0 ? rowBytes_ : 0, 0);
        std::vector<uint8_t> trial(rowBytes_);
        for (int y = first; y < first + rows; ++y) {
            const uint8_t* row = converted.constScanLine(y - from);
            const uint8_t* prev = y == 0 ? zeros.data() : converted.constScanLine(y - 1 - from);
            filterRow(row, prev, rowBytes_, allowed_, filtered_ + size_t(y) * (rowBytes_ + 1), trial.data());
        }
        return true;
    }

    const QImage& image_;
    uint8_t* filtered_;
    const size_t rowBytes_;
    const unsigned allowed_;
    Jobs jobs_;
};

// The filtered rows are deflated in pieces of about this many bytes, each on whichever thread takes
// it, as pigz does: a piece starts from the 32 KiB before it as its dictionary, so matches still
// reach back across the cut, and all but the last end on a sync flush, so that the pieces joined
// are one deflate stream. The size does not follow the number of threads, so a picture is written
// the same on every machine.
constexpr size_t kPieceBytes = size_t(1) << 20;
constexpr size_t kWindowBytes = size_t(1) << 15;

// One piece of the stream, from a band to a band.
struct Piece {
    int firstBand = 0;
    int endBand = 0;         // one past the last
    int dictionaryBand = 0;  // the first band its dictionary reaches into
    std::vector<uint8_t> deflated;
    uLong adler = 0;
};

// Deflates the pieces on helper threads, each once its bands (and those of its dictionary) are
// filtered; the calling thread joins them in order.
class Pieces {
public:
    Pieces(const QImage& image, Bands& bands, const uint8_t* filtered)
        : bands_(bands),
          filtered_(filtered),
          bandBytes_((size_t(image.width()) * kPixelBytes + 1) * kBandRows),
          lastBytes_((size_t(image.width()) * kPixelBytes + 1) * size_t(image.height())),
          pieces_(cut(bands.count())),
          jobs_(int(pieces_.size())) {}

    void run() {
        jobs_.run([this](int index) { return deflatePiece(pieces_[size_t(index)], index + 1 == count()); });
    }

    // The piece once deflated; null when it could not be.
    const Piece* waitFor(int index) { return jobs_.waitFor(index) ? &pieces_[size_t(index)] : nullptr; }

    void cancel() { jobs_.cancel(); }

    int count() const { return int(pieces_.size()); }

    size_t bytesOf(const Piece& piece) const { return offsetOf(piece.endBand) - offsetOf(piece.firstBand); }

private:
    size_t offsetOf(int band) const { return std::min(lastBytes_, size_t(band) * bandBytes_); }

    std::vector<Piece> cut(int bands) const {
        std::vector<Piece> pieces;
        const int perPiece = int(std::max<size_t>(1, kPieceBytes / bandBytes_));
        for (int band = 0; band < bands; band += perPiece) {
            Piece piece;
            piece.firstBand = band;
            piece.endBand = std::min(bands, band + perPiece);
            const size_t from = offsetOf(band);
            piece.dictionaryBand = int((from - std::min(from, kWindowBytes)) / bandBytes_);
            pieces.push_back(std::move(piece));
        }
        return pieces;
    }

    bool deflatePiece(Piece& piece, bool last) {
        for (int band = piece.dictionaryBand; band < piece.endBand; ++band)
            if (!bands_.waitFor(band)) return false;
        z_stream stream{};
        // The level, window, memory and strategy of the PNG library's stream; raw, as the pieces
        // share the one header and check sum the joiner writes.
        if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_FILTERED) != Z_OK)
            return false;
        const std::unique_ptr<z_stream, int (*)(z_stream*)> ending(&stream, deflateEnd);
        const size_t from = offsetOf(piece.firstBand);
        const size_t size = bytesOf(piece);
        const size_t dictionary = std::min(from, kWindowBytes);
        if (dictionary > 0 &&
            deflateSetDictionary(&stream, filtered_ + from - dictionary, uInt(dictionary)) != Z_OK)
            return false;
        piece.adler = adler32_z(adler32_z(0, nullptr, 0), filtered_ + from, size);
        stream.next_in = const_cast<Bytef*>(filtered_ + from);
        stream.avail_in = uInt(size);
        const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
        Bytef buffer[65536];
        for (;;) {
            stream.next_out = buffer;
            stream.avail_out = sizeof buffer;
            const int result = deflate(&stream, flush);
            if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) return false;
            piece.deflated.insert(piece.deflated.end(), buffer, buffer + (sizeof buffer - stream.avail_out));
            if (last ? result == Z_STREAM_END : (stream.avail_in == 0 && stream.avail_out > 0)) return true;
            if (result == Z_BUF_ERROR && stream.avail_out > 0) return false;  // no progress possible
        }
    }

    Bands& bands_;
    const uint8_t* filtered_;
    const size_t bandBytes_;
    const size_t lastBytes_;
    std::vector<Piece> pieces_;
    Jobs jobs_;
};

// Cuts the stream into IDAT chunks of the PNG library's buffer size.
class IdatWriter {
public:
    explicit IdatWriter(QByteArray& out) : out_(out) {}

    void add(const uint8_t* data, size_t size) {
        while (size > 0) {
            const size_t taken = std::min(size, size_t(kChunkBytes) - used_);
            std::memcpy(buffer_ + used_, data, taken);
            used_ += taken;
            data += taken;
            size -= taken;
            if (used_ == kChunkBytes) {
                putChunk(out_, "IDAT", buffer_, kChunkBytes);
                used_ = 0;
            }
        }
    }

    void finish() {
        if (used_ > 0) putChunk(out_, "IDAT", buffer_, uint32_t(used_));
        used_ = 0;
    }

private:
    QByteArray& out_;
    uint8_t buffer_[kChunkBytes];
    size_t used_ = 0;
};

// The signature and every chunk, the IDAT data joined from the pieces as they are deflated.
bool writeChunks(const QImage& image, Pieces& pieces, QByteArray& out) {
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

    IdatWriter idat(out);
    // The zlib header of a level-6 stream with a 32 KiB window, as the PNG library's.
    const uint8_t zlibHeader[2] = {0x78, 0x9c};
    idat.add(zlibHeader, sizeof zlibHeader);
    uLong adler = adler32_z(0, nullptr, 0);
    for (int index = 0; index < pieces.count(); ++index) {
        const Piece* piece = pieces.waitFor(index);
        if (!piece) return false;
        idat.add(piece->deflated.data(), piece->deflated.size());
        adler = adler32_combine(adler, piece->adler, z_off_t(pieces.bytesOf(*piece)));
    }
    uint8_t check[4];
    storeBigEndian(check, uint32_t(adler));
    idat.add(check, sizeof check);
    idat.finish();
    putChunk(out, "IEND", nullptr, 0);
    return true;
}

QByteArray encodeCovered(const QImage& image) {
    const size_t rowBytes = size_t(image.width()) * kPixelBytes;
    const size_t filteredRow = rowBytes + 1;
    const size_t filteredBytes = filteredRow * size_t(image.height());
    // Every byte is written by a band before a piece reads it.
    const auto filtered = std::make_unique_for_overwrite<uint8_t[]>(filteredBytes);
    Bands bands(image, filtered.get());
    Pieces pieces(image, bands, filtered.get());
    const auto work = [&bands, &pieces] {
        bands.run();
        pieces.run();
    };
    const int helpers = std::clamp(QThread::idealThreadCount() - 1, 1, 7);
    std::vector<std::thread> threads;
    threads.reserve(size_t(helpers));
    try {
        for (int i = 0; i < std::min(helpers, std::max(bands.count(), pieces.count())); ++i)
            threads.emplace_back(work);
    } catch (const std::system_error&) {
        // Whatever threads did start share the work with this one.
    }
    const auto joinAll = [&] {
        for (std::thread& thread : threads) thread.join();
    };

    QByteArray out;
    bool ok = false;
    try {
        work();
        ok = writeChunks(image, pieces, out);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    // The helpers must be gone before the bands, the pieces and the buffer they write into.
    bands.cancel();
    pieces.cancel();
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

std::function<bool(int rows)>& PngEncoder::conversionHook() {
    static std::function<bool(int)> hook;
    return hook;
}

QByteArray PngEncoder::encodeAsRgba8888(const QImage& image) {
    try {
        // A null picture, out of memory, gives no bytes from either.
        if (!coversItself(image)) return savedByQt(toRgba8888(image));
        if (!isDirectFormat(image.format())) {
            const QImage converted = toRgba8888(image);
            return converted.isNull() ? QByteArray() : encodeCovered(converted);
        }
        return encodeCovered(image);
    } catch (const std::bad_alloc&) {
        return {};  // as QImage::save fails on a picture too large for memory
    }
}

}  // namespace kx
