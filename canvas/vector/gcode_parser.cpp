#include "canvas/vector/gcode_parser.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <numbers>

namespace kx {

namespace {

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
double readNumber(std::string_view line, size_t& pos) {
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
    if (significant <= 15 && fractionDigits <= 22) {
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

// Whole-number command codes; 1.5 and the like match no command.
int commandCode(double value) {
    if (value < 0 || value > 1000 || value != std::floor(value)) return -1;
    return int(value);
}

}  // namespace

std::optional<QPainterPath> GCodeParser::parse(std::string_view input) {
    if (input.empty()) return std::nullopt;
    text = input;
    length = input.size();
    startParseGCode();
    return std::move(path);
}

void GCodeParser::startParseGCode() {
    unitFactor = mmFactor;
    words_.reserve(16);
    while (index < length && !stopped_) index = readLine(index) + 1;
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
    if (!readXY()) return;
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

namespace {

// Line feeds counted eight bytes at a time (std::count goes byte by byte here): a byte of the word
// XOR "\n\n..." is zero exactly at a line feed, and ((b & 0x7F) + 0x7F) | b has its top bit set
// exactly when b is not zero, with no carry between bytes.
size_t countLineFeeds(std::string_view text) {
    constexpr uint64_t kFeeds = 0x0A0A0A0A0A0A0A0Aull;
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    constexpr uint64_t kTop = 0x8080808080808080ull;
    size_t count = 0;
    size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        const uint64_t x = word ^ kFeeds;
        const uint64_t nonZero = (((x & kLow7) + kLow7) | x) & kTop;
        // One bit per line feed at the top of its byte; the multiply sums the eight bytes.
        count += size_t((((~nonZero & kTop) >> 7) * 0x0101010101010101ull) >> 56);
    }
    for (; i < text.size(); ++i) count += text[i] == '\n';
    return count;
}

}  // namespace

void GCodeParser::initPath() {
    if (path) return;
    path.emplace();
    // The element list copies itself element by element each time it grows, which costs more than the
    // whole scan; one element a line is the most a text can need. The reserve is at most half the
    // text's size and stays untouched (not resident) where lines merge.
    const auto lines = std::ptrdiff_t(countLineFeeds(text)) + 2;
    path->reserve(int(std::min<std::ptrdiff_t>(lines, 1 << 26)));
}

void GCodeParser::moveTo(double px, double py) {
    initPath();
    path->moveTo(px, py);
    penAt_ = path->currentPosition();
    lastLine_.reset();
}

void GCodeParser::lineTo(double px, double py) {
    initPath();
    const QPointF from = penAt_;
    const QPointF direction(px - from.x(), py - from.y());
    // A raster row is thousands of cuts along one line; a cut that carries on exactly in the direction
    // of the one before extends it, which keeps the path (and the memory it takes) to the row's size.
    if (lastLine_ && direction.x() * lastLine_->y() == direction.y() * lastLine_->x() &&
        direction.x() * lastLine_->x() + direction.y() * lastLine_->y() > 0) {
        path->setElementPositionAt(path->elementCount() - 1, px, py);
        penAt_ = QPointF(px, py);
        return;
    }
    const int before = path->elementCount();
    path->lineTo(px, py);
    penAt_ = path->currentPosition();
    if (path->elementCount() > before) lastLine_ = direction;
}

void GCodeParser::addArc(double cx, double cy, double radius, double startDegrees, double sweepDegrees) {
    initPath();
    // Our angles turn clockwise on the y-down plane, the painter path's counter-clockwise.
    const QRectF oval(cx - radius, cy - radius, 2 * radius, 2 * radius);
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
