// Reading a long G-code text on several threads, with the same path as a reading on one thread.
//
// A line's effect depends on the state the lines before it left, so a band cannot simply be read on
// its own. A helper reads each band ahead from a guess of that state: the state the first lines of
// the text left. A band's state settles soon after its first move (in a raster job, a row's G0 with
// both coordinates, and the line after it), and from there on the band's reading depends on that
// state alone. The calling thread reads each band's lines up to that point itself, with the real
// state, and compares: when the two states agree to the bit, what the helper did from there on is
// exactly what the calling thread would have done, and its changes to the path are made again on
// the real path. When they differ (relative moves, a guessed mode that a band before changed), the
// calling thread reads the band itself. Either way the path is the same.
#include <atomic>
#include <bit>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "canvas/vector/gcode_parser.h"

namespace kx {

namespace {

bool sameBits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

bool samePoint(const QPointF& a, const QPointF& b) {
    return sameBits(a.x(), b.x()) && sameBits(a.y(), b.y());
}

}  // namespace

bool GCodeParser::State::sameAs(const State& o) const {
    return sameBits(x, o.x) && sameBits(y, o.y) && sameBits(unitFactor, o.unitFactor) &&
           lastMotion == o.lastMotion && isAbsolute == o.isAbsolute && isDynamicPower == o.isDynamicPower &&
           isLaserOff == o.isLaserOff && isZeroPower == o.isZeroPower && hasCurrentPoint == o.hasCurrentPoint &&
           stopped == o.stopped && pending == o.pending && samePoint(pendingAt, o.pendingAt) &&
           samePoint(penAt, o.penAt) && lastLine.has_value() == o.lastLine.has_value() &&
           (!lastLine || samePoint(*lastLine, *o.lastLine)) && hasPath == o.hasPath &&
           pathLastType == o.pathLastType && samePoint(pathLast, o.pathLast);
}

GCodeParser::State GCodeParser::state() const {
    State s;
    s.x = x;
    s.y = y;
    s.unitFactor = unitFactor;
    s.lastMotion = lastMotion;
    s.isAbsolute = isAbsolute;
    s.isDynamicPower = isDynamicPower;
    s.isLaserOff = isLaserOff;
    s.isZeroPower = isZeroPower;
    s.hasCurrentPoint = hasCurrentPoint;
    s.stopped = stopped_;
    s.pending = pending_;
    s.pendingAt = pendingAt_;
    s.penAt = penAt_;
    s.lastLine = lastLine_;
    s.hasPath = path.has_value();
    if (path && path->elementCount() > 0) {
        const QPainterPath::Element last = path->elementAt(path->elementCount() - 1);
        s.pathLastType = int(last.type);
        s.pathLast = QPointF(last.x, last.y);
    }
    s.i = i;
    s.j = j;
    s.r = r;
    return s;
}

// The path is not touched: its changes come from the reading or from a replay.
void GCodeParser::adopt(const State& s) {
    x = s.x;
    y = s.y;
    unitFactor = s.unitFactor;
    lastMotion = s.lastMotion;
    isAbsolute = s.isAbsolute;
    isDynamicPower = s.isDynamicPower;
    isLaserOff = s.isLaserOff;
    isZeroPower = s.isZeroPower;
    hasCurrentPoint = s.hasCurrentPoint;
    stopped_ = s.stopped;
    pending_ = s.pending;
    pendingAt_ = s.pendingAt;
    penAt_ = s.penAt;
    lastLine_ = s.lastLine;
    i = s.i;
    j = s.j;
    r = s.r;
}

struct GCodeParser::BandReading {
    // The line boundary after the first line that changed the path after the band's settling move.
    bool settled = false;
    size_t settledAt = 0;
    size_t opsAtSettled = 0;
    State atSettled;
    // Where the reading stopped (the band's end, or after an M2) and the state it left.
    size_t endIndex = 0;
    State atEnd;
    std::vector<PathOp> ops;
    bool ready = false;
};

void GCodeParser::readBandAhead(BandReading& band, size_t start, size_t end) {
    record_ = &band.ops;
    index = start;
    // The move that settles the state follows words for both axes since the band's start; a move
    // before that may still stand on the guessed position.
    bool sawX = false;
    bool sawY = false;
    bool moved = false;
    while (index < end && !stopped_) {
        const size_t lineStart = index;
        const size_t movesBefore = moves_;
        const size_t opsBefore = band.ops.size();
        readOneLine();
        if (band.settled) continue;
        // The path's last element is known once the path changed after that move.
        if (moved && band.ops.size() > opsBefore) {
            band.settled = true;
            band.settledAt = index;
            band.opsAtSettled = band.ops.size();
            band.atSettled = state();
            continue;
        }
        const std::string_view line = text.substr(lineStart, std::min(index, length) - lineStart);
        sawX = sawX || line.find_first_of("Xx") != std::string_view::npos;
        sawY = sawY || line.find_first_of("Yy") != std::string_view::npos;
        if (sawX && sawY && moves_ != movesBefore) moved = true;
    }
    band.endIndex = index;
    band.atEnd = state();
    record_ = nullptr;
}

void GCodeParser::replay(const std::vector<PathOp>& ops, size_t from) {
    for (size_t k = from; k < ops.size(); ++k) {
        const PathOp& op = ops[k];
        switch (op.kind) {
            case PathOp::init:
                initPath();
                break;
            case PathOp::moveTo:
                path->moveTo(op.a, op.b);
                break;
            case PathOp::lineTo:
                path->lineTo(op.a, op.b);
                break;
            case PathOp::setLast:
                path->setElementPositionAt(path->elementCount() - 1, op.a, op.b);
                break;
            case PathOp::arc: {
                const QRectF oval(op.a, op.b, ops[k + 1].a, ops[k + 1].b);
                path->arcMoveTo(oval, ops[k + 2].a);
                path->arcTo(oval, ops[k + 2].a, ops[k + 2].b);
                k += 2;
                break;
            }
            case PathOp::arcMore:
                break;
        }
    }
}

// Bands are taken in order from one counter, by the helpers and by the calling thread alike; the
// calling thread reads a band for real when it gets to it before anyone took it, and otherwise
// reads later bands ahead while it waits.
class GCodeParser::BandReader {
public:
    BandReader(GCodeParser& parser, std::vector<size_t> starts, const State& guess)
        : parser_(parser), starts_(std::move(starts)), guess_(guess), bands_(starts_.size() - 1) {}

    ~BandReader() {
        cancel_ = true;
        for (auto& t : threads_) t.join();
    }

    void start(unsigned helpers) {
        for (unsigned t = 0; t < helpers; ++t) {
            threads_.emplace_back([this] {
                while (!cancel_) {
                    const size_t k = next_.fetch_add(1);
                    if (k >= bands_.size()) return;
                    readAhead(k);
                }
            });
        }
    }

    // Without helpers: reads every band ahead on the calling thread, so that the comparing and
    // replaying can be checked without threads.
    void readAllAhead() {
        for (size_t k = next_.fetch_add(1); k < bands_.size(); k = next_.fetch_add(1)) readAhead(k);
    }

    // Runs on the calling thread once band 0 is read.
    void join() {
        GCodeParser& p = parser_;
        int misses = 0;
        for (size_t k = 1; k < bands_.size() && !p.stopped_; ++k) {
            size_t unclaimed = k;
            if (next_.compare_exchange_strong(unclaimed, k + 1)) {
                p.readLinesUntil(starts_[k + 1]);
                continue;
            }
            waitFor(k);
            BandReading& band = bands_[k];
            if (band.settled) {
                p.readLinesUntil(band.settledAt);
                if (!p.stopped_ && p.index == band.settledAt && p.state().sameAs(band.atSettled)) {
                    p.replay(band.ops, band.opsAtSettled);
                    p.adopt(band.atEnd);
                    p.index = band.endIndex;
                    band = BandReading{};
                    misses = 0;
                    continue;
                }
            }
            band = BandReading{};
            p.readLinesUntil(starts_[k + 1]);
            // A text whose bands keep missing (relative moves) is read here alone: reading further
            // ahead would only cost cores and memory.
            if (++misses >= 2) cancel_ = true;
        }
    }

private:
    void readAhead(size_t k) {
        BandReading& band = bands_[k];
        try {
            GCodeParser ahead;
            ahead.text = parser_.text;
            ahead.length = parser_.length;
            ahead.words_.reserve(16);
            ahead.reserveHint_ = starts_[k + 1] - starts_[k];
            if (guess_.hasPath) ahead.initPath();
            ahead.adopt(guess_);
            ahead.readBandAhead(band, starts_[k], starts_[k + 1]);
        } catch (...) {
            // Out of memory, most likely: the calling thread reads the band itself.
            band = BandReading{};
        }
        {
            std::lock_guard lock(mutex_);
            band.ready = true;
        }
        ready_.notify_all();
    }

    void waitFor(size_t k) {
        for (;;) {
            {
                std::lock_guard lock(mutex_);
                if (bands_[k].ready) return;
            }
            size_t later = next_.load();
            if (!cancel_ && later < bands_.size() && next_.compare_exchange_strong(later, later + 1)) {
                readAhead(later);
                continue;
            }
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [&] { return bands_[k].ready; });
            return;
        }
    }

    GCodeParser& parser_;
    const std::vector<size_t> starts_;  // band k is [starts_[k], starts_[k + 1])
    const State guess_;
    std::vector<BandReading> bands_;
    std::atomic<size_t> next_{1};
    std::atomic<bool> cancel_{false};
    std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<std::thread> threads_;
};

std::optional<QPainterPath> GCodeParser::parseInBands(std::string_view input, size_t bandBytes,
                                                      unsigned threads) {
    if (input.empty()) return std::nullopt;
    text = input;
    length = input.size();
    bandBytes = std::max<size_t>(bandBytes, 1);
    // Bands start right after a line feed: a line never reaches past one.
    std::vector<size_t> starts{0};
    for (size_t at = bandBytes; at < length;) {
        const size_t feed = input.find('\n', at - 1);
        if (feed == std::string_view::npos || feed + 1 >= length) break;
        starts.push_back(feed + 1);
        at = feed + 1 + bandBytes;
    }
    starts.push_back(length);
    if (threads < 1 || starts.size() < 3) {
        startParseGCode();
        return std::move(path);
    }

    unitFactor = mmFactor;
    words_.reserve(16);
    // The guess for every band: the modes a job sets in its first lines.
    constexpr size_t kGuessFrom = 64u << 10;
    readLinesUntil(std::min(starts[1], kGuessFrom));
    if (!stopped_) {
        BandReader reader(*this, starts, state());
        reader.start(threads - 1);
        readLinesUntil(starts[1]);
        if (threads == 1) reader.readAllAhead();
        reader.join();
    }
    if (path) flushPending();
    return std::move(path);
}

}  // namespace kx
