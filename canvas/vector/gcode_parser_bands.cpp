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
#include <QPolygonF>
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

// A band's changes to the path after it settled, as the elements they made on the path read ahead:
// each run of a move and the lines after it, lines that carry on the subpath the band settled on, and
// the curves of arcs.
namespace {
struct TailRun {
    enum Kind : unsigned char { subpath, lines, curves } kind;
    QPolygonF points;
};
}  // namespace

struct GCodeParser::BandReading {
    // The line boundary after the first line that changed the path after the band's settling move.
    bool settled = false;
    size_t settledAt = 0;
    int elementsAtSettled = 0;
    State atSettled;
    // Where the reading stopped (the band's end, or after an M2) and the state it left.
    size_t endIndex = 0;
    State atEnd;
    // The element the band settled on, as the lines after settling left it (a move replaced, a
    // line extended), then the elements added after it.
    QPointF settledLast;
    std::vector<TailRun> tail;
    bool ready = false;
};

void GCodeParser::readBandAhead(BandReading& band, size_t start, size_t end) {
    index = start;
    // The move that settles the state follows words for both axes since the band's start; a move
    // before that may still stand on the guessed position.
    bool sawX = false;
    bool sawY = false;
    bool moved = false;
    while (index < end && !stopped_) {
        const size_t lineStart = index;
        const size_t movesBefore = moves_;
        const size_t changesBefore = pathChanges_;
        readOneLine();
        if (band.settled) continue;
        // The path's last element is known once the path changed after that move.
        if (moved && pathChanges_ > changesBefore) {
            band.settled = true;
            band.settledAt = index;
            band.elementsAtSettled = path->elementCount();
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
    if (band.settled) takeTail(band);
}

// Runs on the helper, so that the calling thread only copies: a whole subpath goes onto the real
// path in one call.
void GCodeParser::takeTail(BandReading& band) {
    const QPainterPath& p = *path;
    const int n = p.elementCount();
    if (band.elementsAtSettled > 0) {
        const QPainterPath::Element last = p.elementAt(band.elementsAtSettled - 1);
        band.settledLast = QPointF(last.x, last.y);
    }
    auto point = [&p](int k) {
        const QPainterPath::Element e = p.elementAt(k);
        return QPointF(e.x, e.y);
    };
    for (int k = band.elementsAtSettled; k < n;) {
        const QPainterPath::Element first = p.elementAt(k);
        TailRun run{first.isCurveTo()  ? TailRun::curves
                    : first.isMoveTo() ? TailRun::subpath
                                       : TailRun::lines,
                    {}};
        // The run's end first, so that its points take one allocation: the tails wait in memory until
        // the calling thread gets to them, and growing each would cost more than the copying.
        int end = k;
        if (run.kind == TailRun::curves) {
            // A curve is its element and the two data elements after it.
            while (end + 2 < n && p.elementAt(end).isCurveTo()) end += 3;
        } else if (first.isMoveTo() || first.isLineTo()) {
            do ++end;
            while (end < n && p.elementAt(end).isLineTo());
        }
        run.points.reserve(end - k);
        for (; k < end; ++k) run.points.append(point(k));
        if (run.points.isEmpty()) {
            // Nothing the path makes; the calling thread reads the band itself.
            band.settled = false;
            band.tail.clear();
            break;
        }
        band.tail.push_back(std::move(run));
    }
}

// The real path's last element is the one the band settled on, bit for bit, so every call below adds
// exactly the elements it added on the path read ahead: a line or curve that was not dropped there
// is not dropped here, and a subpath's lines are taken as they are.
void GCodeParser::appendTail(const BandReading& band) {
    if (band.elementsAtSettled > 0) {
        const int last = path->elementCount() - 1;
        const QPainterPath::Element e = path->elementAt(last);
        if (!samePoint(QPointF(e.x, e.y), band.settledLast))
            path->setElementPositionAt(last, band.settledLast.x(), band.settledLast.y());
    }
    for (const TailRun& run : band.tail) {
        switch (run.kind) {
            case TailRun::subpath: {
                // The path reserves exactly what a polygon adds, which would copy a long path whole at
                // every subpath; doubling its room here keeps that to a few copies.
                const int count = path->elementCount();
                const int need = count + int(run.points.size());
                if (path->capacity() < need) path->reserve(std::max(need, 2 * count));
                path->addPolygon(run.points);
                break;
            }
            case TailRun::lines:
                for (const QPointF& point : run.points) path->lineTo(point);
                break;
            case TailRun::curves:
                for (qsizetype k = 0; k + 2 < run.points.size(); k += 3)
                    path->cubicTo(run.points[k], run.points[k + 1], run.points[k + 2]);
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
                std::optional<QPainterPath> spare;
                while (!cancel_) {
                    const size_t k = next_.fetch_add(1);
                    if (k >= bands_.size()) return;
                    readAhead(k, spare);
                }
            });
        }
    }

    // Without helpers: reads every band ahead on the calling thread, so that the comparing and
    // replaying can be checked without threads.
    void readAllAhead() {
        for (size_t k = next_.fetch_add(1); k < bands_.size(); k = next_.fetch_add(1))
            readAhead(k, callerSpare_);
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
                    p.appendTail(band);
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
    // `spare` is the path a band read ahead before on this thread, emptied: its memory is in use
    // already, where a new one would be fetched from the system page by page.
    void readAhead(size_t k, std::optional<QPainterPath>& spare) {
        BandReading& band = bands_[k];
        try {
            GCodeParser ahead;
            ahead.text = parser_.text;
            ahead.length = parser_.length;
            ahead.words_.reserve(16);
            ahead.reserveHint_ = starts_[k + 1] - starts_[k];
            ahead.spare_ = std::move(spare);
            spare.reset();
            if (guess_.hasPath) ahead.initPath();
            ahead.adopt(guess_);
            ahead.readBandAhead(band, starts_[k], starts_[k + 1]);
            if (ahead.path) {
                ahead.path->clear();
                spare = std::move(ahead.path);
            } else {
                spare = std::move(ahead.spare_);
            }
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
                readAhead(later, callerSpare_);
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
    std::optional<QPainterPath> callerSpare_;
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
