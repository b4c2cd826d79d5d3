#include "canvas/vector/gcode_parser.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <numbers>
#include <thread>

#include "foundation/startup/program_end.h"

namespace kx {

namespace {

constexpr size_t kWordsBetweenStopChecks = 4096;

inline bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
inline bool isLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
inline char upper(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 32) : c;
}

constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A G-code number: optional sign, digits, optional point and digits; no exponent. Returns 0 for
// nothing readable and for values too large to hold, which only a broken file has.
double readLongNumber(std::string_view line, size_t& pos) {
    size_t p = pos;
    bool negative = false;
    if (p < line.size() && (line[p] == '-' || line[p] == '+')) {
        negative = line[p] == '-';
        ++p;
    }
    uint64_t mantissa = 0;
    int significant = 0;
    int fractionDigits = 0;
    bool seenPoint = false;
    bool any = false;
    const size_t digitsStart = p;
    for (; p < line.size(); ++p) {
        const char c = line[p];
        if (isDigit(c)) {
            any = true;
            if (mantissa == 0 && c == '0') {
                if (seenPoint) ++fractionDigits;
                continue;
            }
            mantissa = mantissa * 10 + uint64_t(c - '0');
            ++significant;
            if (seenPoint) ++fractionDigits;
        } else if (c == '.' && !seenPoint) {
            seenPoint = true;
        } else {
            break;
        }
    }
    pos = p;
    if (!any) return 0;  // a lone sign or point reads as 0
    double value;
    if (fractionDigits == 0 && significant <= 15) {
        value = double(mantissa);
    } else if (significant <= 15 && fractionDigits <= 22) {
        // Both operands are exact, so one division gives the correctly rounded value.
        value = double(mantissa) / kPow10[fractionDigits];
    } else {
        const char* first = line.data() + digitsStart;
        const char* last = line.data() + p;
        auto res = std::from_chars(first, last, value);
        if (res.ec != std::errc() || !std::isfinite(value)) return 0;
    }
    return negative ? -value : value;
}

// The same, for the numbers jobs are made of: at most 15 digits, where the digits read as one
// integer are exact, and the general reading only for longer ones.
inline double readNumber(std::string_view line, size_t& pos) {
    const char* const begin = line.data() + pos;
    const char* const end = line.data() + line.size();
    const char* q = begin;
    bool negative = false;
    if (q < end && (*q == '-' || *q == '+')) {
        negative = *q == '-';
        ++q;
    }
    uint64_t mantissa = 0;
    const char* const digits = q;
    while (q < end && unsigned(*q - '0') < 10) mantissa = mantissa * 10 + unsigned(*q++ - '0');
    size_t count = size_t(q - digits);
    size_t fractionDigits = 0;
    if (q < end && *q == '.') {
        const char* const fraction = ++q;
        while (q < end && unsigned(*q - '0') < 10) mantissa = mantissa * 10 + unsigned(*q++ - '0');
        fractionDigits = size_t(q - fraction);
        count += fractionDigits;
    }
    if (count > 15) return readLongNumber(line, pos);
    pos = size_t(q - line.data());
    if (count == 0) return 0;  // a lone sign or point reads as 0, never as -0
    // Both operands are exact, so one division gives the correctly rounded value.
    const double value = fractionDigits == 0 ? double(mantissa) : double(mantissa) / kPow10[fractionDigits];
    return negative ? -value : value;
}

// Whole-number command codes; 1.5 and the like match no command.
int commandCode(double value) {
    if (value < 0 || value > 1000 || value != std::floor(value)) return -1;
    return int(value);
}

// The same for a word's code: plain digits (the common "G1") without going through a double.
inline int readCommandCode(std::string_view line, size_t& pos) {
    size_t q = pos;
    int code = 0;
    while (q < line.size() && q - pos < 4 && unsigned(line[q] - '0') < 10)
        code = code * 10 + (line[q++] - '0');
    if (q == pos || (q < line.size() && (line[q] == '.' || unsigned(line[q] - '0') < 10)))
        return commandCode(readNumber(line, pos));
    pos = q;
    return code > 1000 ? -1 : code;
}

}  // namespace

std::optional<QPainterPath> GCodeParser::parse(std::string_view input) {
    // Below a few megabytes starting threads costs more than it saves.
    constexpr size_t kBandedFrom = 2u << 20;
    if (input.size() >= kBandedFrom) {
        const unsigned threads = bandThreads();
        return parseInBands(input, std::max<size_t>(1u << 20, input.size() / (4 * threads)), threads);
    }
    if (input.empty()) return std::nullopt;
    text = input;
    length = input.size();
    startParseGCode();
    return std::move(path);
}

unsigned GCodeParser::bandThreads() {
    // Not all: the reading often runs beside the program's other work.
    return std::max(2u, std::thread::hardware_concurrency() / 2);
}

void GCodeParser::startParseGCode() {
    unitFactor = mmFactor;
    words_.reserve(16);
    readLinesUntil(length);
    if (path) flushPending();
}

void GCodeParser::readOneLine() {
    ProgramEnd::checkStop();
    size_t end = 0;
    index = (readPlainMove(index, end) ? end : readLine(index)) + 1;
}

void GCodeParser::readLinesUntil(size_t end) {
    while (index < end && !stopped_) readOneLine();
}

// Most lines of a job are a G0 or G1 with X, Y and S words, each at most once. Such a line is read
// here in one pass without collecting its words; anything else (comments, other words, arcs, words
// given twice, blanks inside a word) goes the general way, from the line's start.
bool GCodeParser::readPlainMove(size_t start, size_t& end) {
    const std::string_view all = text;
    const char* const base = all.data();
    const char* const stop = base + length;
    const char* q = base + start;
    int motion = -1;
    bool hasX = false;
    bool hasY = false;
    bool hasS = false;
    double vx = 0;
    double vy = 0;
    double vs = 0;
    while (q < stop) {
        const char c = *q;
        if (c == '\n' || c == '\r') break;
        if (c == ' ' || c == '\t') {
            ++q;
            continue;
        }
        ++q;
        if (q < stop && (*q == ' ' || *q == '\t')) return false;
        size_t p = size_t(q - base);
        switch (c) {
            case 'G': {
                if (motion >= 0) return false;
                const int code = readCommandCode(all, p);
                if (code != 0 && code != 1) return false;
                motion = code;
                break;
            }
            case 'X':
                if (hasX) return false;
                hasX = true;
                vx = readNumber(all, p);
                break;
            case 'Y':
                if (hasY) return false;
                hasY = true;
                vy = readNumber(all, p);
                break;
            case 'S':
                if (hasS) return false;
                hasS = true;
                vs = readNumber(all, p);
                break;
            default:
                return false;
        }
        q = base + p;
    }
    if (motion < 0 && (hasX || hasY)) {
        motion = lastMotion;
        if (motion != 0 && motion != 1) return false;
    }
    end = size_t(q - base);
    if (hasS) isZeroPower = vs < 1;
    if (motion < 0) return true;
    lastMotion = motion;
    if (!(hasX || hasY)) return true;
    const double nx = !hasX ? x : isAbsolute ? vx * unitFactor : x + vx * unitFactor;
    const double ny = !hasY ? y : isAbsolute ? vy * unitFactor : y + vy * unitFactor;
    // A coordinate that overflows is a broken word; keeping the last position keeps the path finite.
    if (!std::isfinite(nx) || !std::isfinite(ny)) return true;
    x = nx;
    y = ny;
    linearMove(motion);
    return true;
}

size_t GCodeParser::readLine(size_t start) {
    words_.clear();
    // The line ends at the first line break; a comment or a word stops at it too, so the words are
    // read in the same pass that finds it.
    const std::string_view line = text.substr(start);
    size_t p = 0;
    const size_t n = line.size();
    auto lineEnd = [&](size_t from) {
        while (from < n && line[from] != '\n' && line[from] != '\r') ++from;
        return from;
    };
    while (p < n) {
        const char c = line[p];
        if (c == '\n' || c == '\r') break;
        if (c == ';') {
            p = lineEnd(p);
            break;
        }
        if (c == '(') {
            const size_t end = lineEnd(p);
            const size_t close = line.substr(0, end).find(')', p);
            if (close == std::string_view::npos) {
                p = end;
                break;
            }
            p = close + 1;
            continue;
        }
        if (!isLetter(c)) {
            ++p;
            continue;
        }
        ++p;
        while (p < n && (line[p] == ' ' || line[p] == '\t')) ++p;
        words_.push_back({upper(c), readNumber(line, p)});
        // A text without line breaks is one line: the end of the program is looked for within it.
        if (words_.size() % kWordsBetweenStopChecks == 0) ProgramEnd::checkStop();
    }
    const size_t end = start + p;
    if (words_.empty()) return end;

    int motion = -1;
    bool otherG = false;
    bool hasAxis = false;
    bool m5 = false;
    bool m2 = false;
    for (const Word& w : words_) {
        switch (w.letter) {
            case 'S':
                break;
            case 'X':
            case 'Y':
                hasAxis = true;
                break;
            case 'G': {
                // Units and distance mode apply before the motion of the same line.
                switch (const int code = commandCode(w.value)) {
                    case 20:
                        unitFactor = inchFactor;
                        break;
                    case 21:
                        unitFactor = mmFactor;
                        break;
                    case 90:
                        isAbsolute = true;
                        break;
                    case 91:
                        isAbsolute = false;
                        break;
                    case 0:
                    case 1:
                    case 2:
                    case 3:
                    case 92:
                        if (motion < 0) motion = code;
                        break;
                    default:
                        otherG = true;
                        break;
                }
                break;
            }
            case 'M': {
                switch (commandCode(w.value)) {
                    case 3:
                        isLaserOff = false;
                        isDynamicPower = false;
                        break;
                    case 4:
                        isDynamicPower = true;
                        break;
                    case 5:
                        m5 = true;
                        break;
                    case 2:
                        m2 = true;
                        break;
                    default:
                        break;
                }
                break;
            }
            default:
                break;
        }
    }
    if (const Word* s = findWord('S')) isZeroPower = s->value < 1;

    if (motion < 0 && hasAxis && !otherG) motion = lastMotion;
    if (motion == 92) {
        // The set position is where the next cut starts from.
        readXY();
        moveTo(x, y);
        hasCurrentPoint = true;
    } else if (motion >= 0) {
        lastMotion = motion;
        readGCmd(motion);
    }
    // Switching off and ending take effect after the line's motion.
    if (m5) {
        isLaserOff = true;
        isDynamicPower = false;
    }
    if (m2) stopped_ = true;
    return end;
}

const GCodeParser::Word* GCodeParser::findWord(char letter) const {
    for (const Word& w : words_)
        if (w.letter == letter) return &w;
    return nullptr;
}

bool GCodeParser::readXY() {
    bool any = false;
    double nx = x;
    double ny = y;
    for (const Word& w : words_) {
        if (w.letter == 'X') {
            nx = isAbsolute ? w.value * unitFactor : nx + w.value * unitFactor;
            any = true;
        } else if (w.letter == 'Y') {
            ny = isAbsolute ? w.value * unitFactor : ny + w.value * unitFactor;
            any = true;
        }
    }
    // A coordinate that overflows is a broken word; keeping the last position keeps the path finite.
    if (any && std::isfinite(nx) && std::isfinite(ny)) {
        x = nx;
        y = ny;
        return true;
    }
    return false;
}

void GCodeParser::readGCmd(int motion) {
    if (motion == 2 || motion == 3) {
        readArc(motion == 2);
        return;
    }
    if (readXY()) linearMove(motion);
}

void GCodeParser::linearMove(int motion) {
    if (isDynamicPower && motion == 1) isLaserOff = false;
    if (!isZeroPower && !isLaserOff && motion == 1 && hasCurrentPoint) {
        lineTo(x, y);
    } else {
        moveTo(x, y);
        hasCurrentPoint = true;
    }
}

void GCodeParser::readArc(bool clockwise) {
    const double sx = x;
    const double sy = y;
    const Word* rWord = findWord('R');
    const Word* iWord = findWord('I');
    const Word* jWord = findWord('J');
    // An arc without an end point is a full circle back to its start, given by its centre offset.
    if (!readXY() && (rWord || (!iWord && !jWord))) return;
    if (isDynamicPower) isLaserOff = false;
    if (!hasCurrentPoint) {
        moveTo(x, y);
        hasCurrentPoint = true;
        if (!isDynamicPower) return;
    }
    const double ex = x;
    const double ey = y;

    auto startAngle = [](double px, double py, double cx, double cy) {
        double a = std::atan2(py - cy, px - cx) * 180 / std::numbers::pi;
        return a < 0 ? a + 360 : a;
    };
    // Sweep in degrees from a0 to a1 (negative for G2); an end that meets the start within rounding
    // noise closes a full circle.
    auto sweepOf = [clockwise](double a0, double a1) {
        double s = clockwise ? std::fabs(a0 + 360 - a1) : std::fabs(a1 + 360 - a0);
        if (s > 360) s -= 360;
        if (s < 3e-5) s = 360;
        return clockwise ? -s : s;
    };

    double cx;
    double cy;
    if (rWord) {
        r = rWord->value * unitFactor;
        const double mx = (sx + ex) / 2;
        const double my = (sy + ey) / 2;
        const double dx = ex - sx;
        const double dy = ey - sy;
        const double half = std::hypot(dx, dy) / 2;
        double rest = r * r - half * half;
        if (rest < 0 && -rest <= 1e-9 * half * half) rest = 0;
        const double h = std::sqrt(rest);
        if (!(half > 0) || !std::isfinite(h)) {
            moveTo(ex, ey);
            hasCurrentPoint = true;
            return;
        }
        // The two centres lie on the chord's perpendicular bisector; a positive R takes the arc of at
        // most half a turn, a negative R the longer one.
        const double ux = -dy / (2 * half);
        const double uy = dx / (2 * half);
        const double c1x = mx + ux * h, c1y = my + uy * h;
        const double c2x = mx - ux * h, c2y = my - uy * h;
        const double s1 = std::fabs(sweepOf(startAngle(sx, sy, c1x, c1y), startAngle(ex, ey, c1x, c1y)));
        const double s2 = std::fabs(sweepOf(startAngle(sx, sy, c2x, c2y), startAngle(ex, ey, c2x, c2y)));
        const bool takeFirst = r >= 0 ? s1 <= s2 : s1 > s2;
        cx = takeFirst ? c1x : c2x;
        cy = takeFirst ? c1y : c2y;
        i = cx - sx;
        j = cy - sy;
    } else {
        // Offsets are not modal: a word left out is 0.
        i = iWord ? iWord->value * unitFactor : 0;
        j = jWord ? jWord->value * unitFactor : 0;
        cx = sx + i;
        cy = sy + j;
    }
    const double radius = std::sqrt(i * i + j * j);
    if (!(radius > 0)) {
        // No circle to follow: go to the end point rather than snapping back to the start.
        moveTo(ex, ey);
        hasCurrentPoint = true;
        return;
    }
    const double a0 = startAngle(sx, sy, cx, cy);
    const double a1 = startAngle(ex, ey, cx, cy);
    const double sweep = sweepOf(a0, a1);
    const double a1r = a1 * std::numbers::pi / 180;
    const double nx = cx + radius * std::cos(a1r);
    const double ny = cy + radius * std::sin(a1r);
    if (!std::isfinite(nx) || !std::isfinite(ny) || !std::isfinite(radius)) {
        moveTo(ex, ey);
        hasCurrentPoint = true;
        return;
    }
    x = nx;
    y = ny;
    if (!isZeroPower && !isLaserOff) {
        addArc(cx, cy, radius, a0, sweep);
    } else {
        moveTo(x, y);
        hasCurrentPoint = true;
    }
}

void GCodeParser::initPath() {
    if (path) return;
    ++pathChanges_;
    if (spare_) {
        path = std::move(spare_);
        spare_.reset();
        return;
    }
    path.emplace();
    // The element list copies itself element by element each time it grows, which costs more than the
    // whole scan. No line of a job is much shorter than eight bytes, and a line gives one element at
    // most but for arcs, so this is about as much as a text can need; the reserve stays untouched
    // (not resident) where lines merge. Counting the lines would cost a tenth of the reading.
    const auto estimate = std::ptrdiff_t((reserveHint_ ? reserveHint_ : text.size()) / 8) + 2;
    path->reserve(int(std::min<std::ptrdiff_t>(estimate, 1 << 26)));
}

namespace {

// Far inside the range the painter path takes (it drops points beyond about 1e128).
bool surelyTaken(double px, double py) {
    return std::fabs(px) < 1e100 && std::fabs(py) < 1e100;
}

}  // namespace

// A run of moves leaves only its last on the path, and a run of cuts that extend one line only the
// last end point; both are held back until something else comes, which spares the path a call
// (and a copy-on-write check) a line.
void GCodeParser::flushPending() {
    if (pending_ == Pending::move) {
        pathMoveTo(pendingAt_.x(), pendingAt_.y());
    } else if (pending_ == Pending::extension) {
        ++pathChanges_;
        path->setElementPositionAt(path->elementCount() - 1, pendingAt_.x(), pendingAt_.y());
    }
    pending_ = Pending::none;
}

void GCodeParser::pathMoveTo(double px, double py) {
    ++pathChanges_;
    path->moveTo(px, py);
}

void GCodeParser::moveTo(double px, double py) {
    initPath();
    ++moves_;
    lastLine_.reset();
    if (surelyTaken(px, py)) {
        if (pending_ == Pending::extension) flushPending();
        pending_ = Pending::move;
        pendingAt_ = QPointF(px, py);
        penAt_ = pendingAt_;
        return;
    }
    flushPending();
    pathMoveTo(px, py);
    penAt_ = path->currentPosition();
}

inline void GCodeParser::lineTo(double px, double py) {
    if (path && lastLine_) {
        const double dx = px - penAt_.x();
        const double dy = py - penAt_.y();
        // A raster row is thousands of cuts along one line; a cut that carries on exactly in the
        // direction of the one before extends it, which keeps the path (and the memory it takes) to
        // the row's size.
        if (dx * lastLine_->y() == dy * lastLine_->x() && dx * lastLine_->x() + dy * lastLine_->y() > 0) {
            pending_ = Pending::extension;
            pendingAt_ = QPointF(px, py);
            penAt_ = pendingAt_;
            return;
        }
    }
    addLine(px, py);
}

void GCodeParser::addLine(double px, double py) {
    initPath();
    const QPointF from = penAt_;
    const QPointF direction(px - from.x(), py - from.y());
    flushPending();
    const int before = path->elementCount();
    ++pathChanges_;
    path->lineTo(px, py);
    // An added line ends where asked; a dropped one (a point next to the last) leaves the pen.
    if (path->elementCount() > before) {
        penAt_ = QPointF(px, py);
        lastLine_ = direction;
    } else {
        penAt_ = path->currentPosition();
    }
}

void GCodeParser::addArc(double cx, double cy, double radius, double startDegrees, double sweepDegrees) {
    initPath();
    // Our angles turn clockwise on the y-down plane, the painter path's counter-clockwise.
    const QRectF oval(cx - radius, cy - radius, 2 * radius, 2 * radius);
    flushPending();
    ++pathChanges_;
    path->arcMoveTo(oval, -startDegrees);
    path->arcTo(oval, -startDegrees, -sweepDegrees);
    penAt_ = path->currentPosition();
    lastLine_.reset();
}

namespace GCodeStringEx {

std::optional<QPainterPath> toPathFromGCode(std::string_view text) {
    return GCodeParser().parse(text);
}

std::optional<QPainterPath> toPathFromGCode(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return toPathFromGCode(std::string_view(bytes.constData(), size_t(bytes.size())));
}

}  // namespace GCodeStringEx

}  // namespace kx
