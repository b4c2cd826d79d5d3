/*
 * Walks SVG path text once from left to right and sends drawing calls to a sink as it goes,
 * without building a list of segments first. The parser takes numbers and arc flags from a cursor
 * over the text, and the number grammar itself sits in readSvgNumber, which keeps its own position
 * argument. The current point, the subpath start and the last control point carry over from one
 * segment to the next, so segments must be handled in order. A segment is sent once its arguments
 * are read, which is why a fault leaves the earlier ones in the sink, and toUiPath returns that
 * partial path.
 */
#include "canvas/vector/svg_path_data_parser.h"

#include <charconv>
#include <cmath>
#include <numbers>

namespace kx {

namespace {

// Cursor over text it does not own, so the viewed data must outlive it. peek reads at the position
// without a bounds check; call it after atEnd has returned false.
class Scanner {
public:
    explicit Scanner(QStringView data) : data_(data) {}

    bool atEnd() const { return pos_ >= data_.size(); }
    QChar peek() const { return data_[pos_]; }
    void advance() { ++pos_; }

    void skipSpaces() {
        while (!atEnd() && isSpace(peek())) ++pos_;
    }
    // Whitespace with at most one comma in it.
    void skipSeparator() {
        // "10 , 20" is passed over in one go, but in "10,,20" the second comma stays and the
        // number read that follows fails.
        skipSpaces();
        if (!atEnd() && peek() == u',') {
            ++pos_;
            skipSpaces();
        }
    }
    // Decides whether a command's arguments repeat without a new letter. It looks at one
    // character, so a lone "-" passes here and is then refused by readNumber.
    bool startsNumber() const {
        if (atEnd()) return false;
        const char16_t c = peek().unicode();
        return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+';
    }

    bool readNumber(double& out) {
        skipSpaces();
        return readSvgNumber(data_, pos_, out);
    }

    // Takes exactly one character, because flags may be packed against what follows: "0150" gives
    // flag 0, flag 1 and then the number 50, where readNumber would swallow all four digits.
    bool readFlag(bool& out) {
        skipSpaces();
        if (atEnd()) return false;
        const QChar c = peek();
        if (c != u'0' && c != u'1') return false;
        out = c == u'1';
        ++pos_;
        return true;
    }

private:
    static bool isSpace(QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f'; }

    QStringView data_;
    qsizetype pos_ = 0;
};

bool isCommand(QChar c) {
    switch (c.unicode()) {
        case 'M':
        case 'm':
        case 'Z':
        case 'z':
        case 'L':
        case 'l':
        case 'H':
        case 'h':
        case 'V':
        case 'v':
        case 'C':
        case 'c':
        case 'S':
        case 's':
        case 'Q':
        case 'q':
        case 'T':
        case 't':
        case 'A':
        case 'a':
            return true;
        default:
            return false;
    }
}

class PainterPathSink : public SvgPathSink {
public:
    QPainterPath path;
    void moveTo(QPointF p) override { path.moveTo(p); }
    void lineTo(QPointF p) override { path.lineTo(p); }
    void cubicTo(QPointF c1, QPointF c2, QPointF p) override { path.cubicTo(c1, c2, p); }
    void close() override { path.closeSubpath(); }
};

}  // namespace

// Copies the number's characters into an ASCII buffer for std::from_chars while moving a private
// position p. The caller's pos is written only on success.
bool readSvgNumber(QStringView text, qsizetype& pos, double& out) {
    char buffer[64];
    int n = 0;
    qsizetype p = pos;
    // Yields 0 past the end, which matches none of the tests below, so the loops need no bounds
    // checks of their own.
    auto cur = [&]() -> char16_t { return p < text.size() ? text[p].unicode() : 0; };
    auto take = [&](char16_t c) {
        // Storing stops at 63 characters while n keeps counting, so the length check further down
        // can tell that the number did not fit.
        if (n < int(sizeof buffer) - 1) buffer[n] = char(c);
        ++n;
        ++p;
    };
    auto isDigit = [](char16_t c) { return c >= '0' && c <= '9'; };
    // A plus is skipped rather than stored because std::from_chars does not accept a leading one.
    if (cur() == '+') {
        ++p;
    } else if (cur() == '-') {
        take('-');
    }
    bool digits = false;
    while (isDigit(cur())) {
        take(cur());
        digits = true;
    }
    // One point is taken at most, so "1.5.5" reads as 1.5 and leaves ".5" for the next call.
    if (cur() == '.') {
        take('.');
        while (isDigit(cur())) {
            take(cur());
            digits = true;
        }
    }
    if (!digits) return false;
    // An exponent only counts when digits follow it ("1em" is a number and a unit).
    if (cur() == 'e' || cur() == 'E') {
        // Both the position and the length go back if no digit follows. For "1em" n returns to 1
        // and p to the "e", so the value is 1 and the unit is left unread.
        const qsizetype save = p;
        const int saveN = n;
        take('e');
        if (cur() == '+' || cur() == '-') take(cur());
        if (isDigit(cur())) {
            while (isDigit(cur())) take(cur());
        } else {
            p = save;
            n = saveN;
        }
    }
    // Numbers this long are noise; refusing them keeps the buffer bounded.
    if (n >= int(sizeof buffer)) return false;
    double value = 0;
    const auto res = std::from_chars(buffer, buffer + n, value);
    // A value such as 1e999 does not fit a double and is refused here, before out or pos is
    // touched.
    if (res.ec != std::errc() || !std::isfinite(value)) return false;
    out = value;
    pos = p;
    return true;
}

// Converts the end point form of an arc to a centre, a start angle and a signed sweep, then cuts
// the sweep into cubics. For radii 5 from (0,0) to (10,0), the centre is (5,0) and the half turn
// becomes two segments.
void appendSvgArc(SvgPathSink& sink, QPointF from, double rx, double ry, double xAxisRotationDegrees,
                  bool largeArc, bool sweep, QPointF to) {
    if (from == to) return;
    rx = std::fabs(rx);
    ry = std::fabs(ry);
    // A flat ellipse is drawn as a straight line, which also keeps the divisions by rx and ry
    // below away from zero.
    if (rx == 0 || ry == 0) {
        sink.lineTo(to);
        return;
    }
    const double phi = xAxisRotationDegrees * std::numbers::pi / 180;
    const double cosPhi = std::cos(phi);
    const double sinPhi = std::sin(phi);
    const double dx2 = (from.x() - to.x()) / 2;
    const double dy2 = (from.y() - to.y()) / 2;
    // Half the chord, turned into the ellipse's own axes. In this frame the chord's midpoint is
    // the origin, the start is (x1p, y1p) and the end is its negative.
    const double x1p = cosPhi * dx2 + sinPhi * dy2;
    const double y1p = -sinPhi * dx2 + cosPhi * dy2;
    // Radii too small for the end points grow until the ellipse just fits.
    const double lambda = (x1p * x1p) / (rx * rx) + (y1p * y1p) / (ry * ry);
    // With radii 1 from (0,0) to (10,0), lambda is 25, so both radii grow by 5 and the chord
    // becomes a diameter.
    if (lambda > 1) {
        const double s = std::sqrt(lambda);
        rx *= s;
        ry *= s;
    }
    const double rx2 = rx * rx;
    const double ry2 = ry * ry;
    double num = rx2 * ry2 - rx2 * y1p * y1p - ry2 * x1p * x1p;
    const double den = rx2 * y1p * y1p + ry2 * x1p * x1p;
    // After the radii have been scaled up num should be zero, and rounding can push it just below.
    // The square root would then be NaN.
    if (num < 0) num = 0;
    double coef = den > 0 ? std::sqrt(num / den) : 0;
    // Two ellipses of this size pass through both end points, with centres on opposite sides of
    // the chord. The two flags together choose the side.
    if (largeArc == sweep) coef = -coef;
    const double cxp = coef * rx * y1p / ry;
    const double cyp = -coef * ry * x1p / rx;
    const double cx = cosPhi * cxp - sinPhi * cyp + (from.x() + to.x()) / 2;
    const double cy = sinPhi * cxp + cosPhi * cyp + (from.y() + to.y()) / 2;
    // Signed angle from u to v, between minus and plus pi. atan2 needs no unit vectors and keeps
    // the sign that acos would lose.
    auto angle = [](double ux, double uy, double vx, double vy) {
        return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    };
    const double theta1 = angle(1, 0, (x1p - cxp) / rx, (y1p - cyp) / ry);
    double delta = angle((x1p - cxp) / rx, (y1p - cyp) / ry, (-x1p - cxp) / rx, (-y1p - cyp) / ry);
    // The angle found is the short way round, so its sign may go against the sweep flag. A quarter
    // turn of +90 degrees with sweep off becomes -270.
    if (!sweep && delta > 0) delta -= 2 * std::numbers::pi;
    if (sweep && delta < 0) delta += 2 * std::numbers::pi;
    // Extreme input can overflow to infinity or NaN. The line still reaches the end point, and the
    // int conversion below gets a finite value.
    if (!std::isfinite(delta) || !std::isfinite(cx) || !std::isfinite(cy)) {
        sink.lineTo(to);
        return;
    }
    // The small subtraction stops rounding from splitting an exact quarter turn in two.
    const int segments = std::max(1, int(std::ceil(std::fabs(delta) / (std::numbers::pi / 2) - 1e-9)));
    const double step = delta / segments;
    // Handle length for a cubic that follows an arc of angle step, about 0.5523 for a quarter
    // turn. It is negative when step is, which turns the tangents to face the direction of travel.
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    auto point = [&](double t) {
        const double ex = rx * std::cos(t);
        const double ey = ry * std::sin(t);
        return QPointF(cosPhi * ex - sinPhi * ey + cx, sinPhi * ex + cosPhi * ey + cy);
    };
    auto derivative = [&](double t) {
        const double ex = -rx * std::sin(t);
        const double ey = ry * std::cos(t);
        return QPointF(cosPhi * ex - sinPhi * ey, sinPhi * ex + cosPhi * ey);
    };
    double t = theta1;
    QPointF p0 = from;
    for (int s = 0; s < segments; ++s) {
        const double t2 = t + step;
        // The last segment ends on the given point itself, so rounding leaves no gap before the
        // next segment.
        const QPointF p3 = s == segments - 1 ? to : point(t2);
        sink.cubicTo(p0 + k * derivative(t), p3 - k * derivative(t2), p3);
        p0 = p3;
        t = t2;
    }
}

bool SvgPathDataParser::parse(QStringView data, SvgPathSink& sink) {
    Scanner in(data);
    QPointF current;
    // Both points begin at the origin, so an opening "m 5 5" lands on (5,5) just as "M 5 5" does.
    QPointF subpathStart;
    QPointF lastControl;  // reflected by S and T
    // Kind of the last segment, in upper case and with H and V stored as L. S and T reflect
    // lastControl only when this is C or Q respectively, so a stale control point is not used.
    char16_t previous = 0;
    bool needMove = false;  // after a close, the next drawing command starts at the subpath's start
    bool started = false;

    // In "M0 0 L10 0 Z L5 5" the L after Z first sends a move to (0,0). An M after Z clears the
    // flag instead, so no empty subpath is sent.
    auto ensureMove = [&] {
        if (needMove) {
            sink.moveTo(current);
            needMove = false;
        }
    };

    in.skipSpaces();
    while (!in.atEnd()) {
        if (!isCommand(in.peek())) return false;
        const char16_t command = in.peek().unicode();
        in.advance();
        // Lower-case ASCII letters lie 32 above their upper-case forms, and isCommand has already
        // limited the input to known letters.
        const bool relative = command >= 'a';
        const char16_t upper = relative ? char16_t(command - 32) : command;
        if (!started && upper != 'M') return false;
        started = true;

        if (upper == 'Z') {
            sink.close();
            current = subpathStart;
            needMove = true;
            previous = 'Z';
            in.skipSpaces();
            continue;
        }

        bool first = true;
        do {
            // Taken afresh for each repetition, so relative arguments count from the end of the
            // previous segment: "l 1 0 1 0" from the origin ends at (2,0).
            const QPointF base = relative ? current : QPointF();
            double v[7];
            auto read = [&](int count) {
                for (int k = 0; k < count; ++k) {
                    if (k > 0) in.skipSeparator();
                    if (!in.readNumber(v[k])) return false;
                }
                return true;
            };
            switch (upper) {
                case 'M': {
                    if (!read(2)) return false;
                    const QPointF p = base + QPointF(v[0], v[1]);
                    // Further pairs after an M are lines, so "M 0 0 10 0" is a move and a line,
                    // and subpathStart stays at the first pair.
                    if (first) {
                        sink.moveTo(p);
                        subpathStart = p;
                        needMove = false;
                    } else {
                        ensureMove();
                        sink.lineTo(p);
                    }
                    current = p;
                    lastControl = p;
                    previous = first ? 'M' : 'L';
                    break;
                }
                case 'L': {
                    if (!read(2)) return false;
                    ensureMove();
                    current = base + QPointF(v[0], v[1]);
                    sink.lineTo(current);
                    previous = 'L';
                    break;
                }
                case 'H': {
                    if (!read(1)) return false;
                    ensureMove();
                    current.setX(relative ? current.x() + v[0] : v[0]);
                    sink.lineTo(current);
                    previous = 'L';
                    break;
                }
                case 'V': {
                    if (!read(1)) return false;
                    ensureMove();
                    current.setY(relative ? current.y() + v[0] : v[0]);
                    sink.lineTo(current);
                    previous = 'L';
                    break;
                }
                case 'C':
                case 'S': {
                    QPointF c1;
                    QPointF c2;
                    QPointF p;
                    if (upper == 'C') {
                        if (!read(6)) return false;
                        c1 = base + QPointF(v[0], v[1]);
                        c2 = base + QPointF(v[2], v[3]);
                        p = base + QPointF(v[4], v[5]);
                    } else {
                        if (!read(4)) return false;
                        // Mirrors the previous second control point through the current point:
                        // with current (10,0) and lastControl (10,10), c1 is (10,-10).
                        c1 = (previous == 'C') ? 2 * current - lastControl : current;
                        c2 = base + QPointF(v[0], v[1]);
                        p = base + QPointF(v[2], v[3]);
                    }
                    ensureMove();
                    sink.cubicTo(c1, c2, p);
                    lastControl = c2;
                    current = p;
                    previous = 'C';
                    break;
                }
                case 'Q':
                case 'T': {
                    QPointF q;
                    QPointF p;
                    if (upper == 'Q') {
                        if (!read(4)) return false;
                        q = base + QPointF(v[0], v[1]);
                        p = base + QPointF(v[2], v[3]);
                    } else {
                        if (!read(2)) return false;
                        q = (previous == 'Q') ? 2 * current - lastControl : current;
                        p = base + QPointF(v[0], v[1]);
                    }
                    ensureMove();
                    // Raises the quadratic to an equal cubic by moving two thirds of the way from
                    // each end to q. From (0,0) with q (3,3) to (6,0), the controls are (2,2) and
                    // (4,2).
                    sink.cubicTo(current + 2.0 / 3.0 * (q - current), p + 2.0 / 3.0 * (q - p), p);
                    // Keeps the quadratic's own control point, not a cubic one, because a
                    // following T reflects it. In a chain of T commands each reflected point feeds
                    // the next.
                    lastControl = q;
                    current = p;
                    previous = 'Q';
                    break;
                }
                case 'A': {
                    bool largeArc = false;
                    bool sweep = false;
                    if (!read(3)) return false;
                    in.skipSeparator();
                    // Flags need readFlag, so the arc's seven arguments cannot go through one read
                    // call. The end point lands in v[3] and v[4].
                    if (!in.readFlag(largeArc)) return false;
                    in.skipSeparator();
                    if (!in.readFlag(sweep)) return false;
                    in.skipSeparator();
                    if (!in.readNumber(v[3])) return false;
                    in.skipSeparator();
                    if (!in.readNumber(v[4])) return false;
                    ensureMove();
                    const QPointF p = base + QPointF(v[3], v[4]);
                    appendSvgArc(sink, current, v[0], v[1], v[2], largeArc, sweep, p);
                    current = p;
                    previous = 'A';
                    break;
                }
                default:
                    return false;
            }
            first = false;
            in.skipSeparator();
        } while (in.startsNumber());
    }
    // Empty or blank data also gets here, giving true with nothing sent to the sink.
    return true;
}

namespace SvgStringEx {

QPainterPath toUiPath(QStringView pathData) {
    PainterPathSink sink;
    // QPainterPath starts with odd-even filling, so the non-zero rule has to be set explicitly.
    sink.path.setFillRule(Qt::WindingFill);
    SvgPathDataParser::parse(pathData, sink);
    return sink.path;
}

}  // namespace SvgStringEx

}  // namespace kx
