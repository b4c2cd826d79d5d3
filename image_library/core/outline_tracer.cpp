/*
 * Turns the non-empty pixels of a picture with four bytes a pixel into path text. bitmapOutline
 * drives the work: edge pixels are flagged in a mask, the tracer walks and clears the flags to
 * build polylines, and these are filtered on request and written out. With a span other than 0, a
 * first tracing is stroked by cairo to grow or shrink the shape, and the same tracer then traces
 * the result, so the direction lists left by the first pass steer the second.
 */
#include "image_library/core/outline_tracer.h"

#include <cairo.h>

#include <charconv>
#include <cstdio>
#include <cmath>
#include <deque>
#include <memory>
#include <numbers>
#include <optional>

#include "image_library/core/failure.h"
#include "image_library/core/pixels.h"

namespace tq {

namespace {

// One nonzero byte of the four makes a pixel part of the shape, which is why thickenShape can mark
// a pixel through its first byte alone.
bool emptyPixel(const uint8_t* px) {
    return (px[0] | px[1] | px[2] | px[3]) == 0;
}

std::vector<uint8_t> edgeMask(std::span<const uint8_t> pixels, uint32_t width, uint32_t height) {
    std::vector<uint8_t> mask(static_cast<size_t>(width) * height, 0);
    auto emptyAt = [&](uint32_t x, uint32_t y) {
        return emptyPixel(pixels.data() + (static_cast<size_t>(y) * width + x) * 4);
    };
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            if (emptyAt(x, y)) continue;
            const bool border = x == 0 || y == 0 || x == width - 1 || y == height - 1;
            // The border test must come first: at x == 0 the unsigned x - 1 would wrap and read
            // outside the picture. Diagonal neighbours are not looked at, so a pixel that meets
            // emptiness just at a corner is no edge.
            if (border || emptyAt(x - 1, y) || emptyAt(x + 1, y) || emptyAt(x, y - 1) || emptyAt(x, y + 1)) {
                mask[static_cast<size_t>(y) * width + x] = 1;
            }
        }
    }
    return mask;
}

struct Box {
    int32_t minX, minY, maxX, maxY;
};

Box boundsOf(const Polyline& polyline) {
    Box box{polyline[0].x, polyline[0].y, polyline[0].x, polyline[0].y};
    for (const TracePoint& v : polyline) {
        box.minX = std::min(box.minX, v.x);
        box.maxX = std::max(box.maxX, v.x);
        box.minY = std::min(box.minY, v.y);
        box.maxY = std::max(box.maxY, v.y);
    }
    return box;
}

// Counts the edges that cross the point's row, signed by direction, with the last vertex joined to
// the first. For the square (0,0), (0,10), (10,10), (10,0) and the point (5,5), c is -50 on both
// upright edges; only the third, running from y 10 to 0, accepts a negative c, so the result is
// -1, inside. For (20,5) its c is 100 and the result is 0.
int windingNumber(const Polyline& polygon, TracePoint p) {
    int winding = 0;
    const size_t n = polygon.size();
    for (size_t k = 0; k < n; ++k) {
        const TracePoint a = polygon[k];
        const TracePoint b = polygon[(k + 1) % n];
        const int64_t c = int64_t(b.x - a.x) * (p.y - a.y) - int64_t(p.x - a.x) * (b.y - a.y);
        // The half-open row ranges keep a vertex shared by two edges from counting twice and leave
        // out horizontal edges.
        if (a.y <= p.y && p.y < b.y && c > 0) ++winding;
        if (b.y <= p.y && p.y < a.y && c < 0) --winding;
    }
    return winding;
}

// to_chars ignores the locale, so the decimal mark is a point: 123 becomes 12.3 and -5 becomes
// -0.5. Beyond 16777216 a float can no longer hold every integer, so large values may be rounded.
void appendTenths(std::string& out, int32_t value) {
    char buffer[32];
    const float tenths = static_cast<float>(value) / 10.0f;
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, tenths, std::chars_format::fixed, 1);
    out.append(buffer, result.ptr);
}

// Unsigned addition wraps where signed overflow would be undefined: 2147483647 + 1 gives
// -2147483648.
int32_t wrappingAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
int32_t wrappingSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

struct CairoSurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct CairoContextDeleter {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};

// Draws every polyline thick and answers the drawn pixels (cairo ARGB32, 4 bytes a pixel).
std::vector<uint8_t> strokePolylines(const std::vector<Polyline>& polylines, uint32_t width, uint32_t height,
                                     int32_t span) {
    if (width > 32767 || height > 32767) throw Failure("bitmapOutline: picture too large to draw");
    // Serves as both line width and circle radius. A span of -5 gives 10: lines cover 5 pixels to
    // either side, and the stroked circle covers a ring 5 to 15 pixels from the first vertex.
    const double reach = 2.0 * std::fabs(static_cast<double>(span));
    std::vector<uint8_t> drawn(static_cast<size_t>(width) * 4 * height, 0);
    if (drawn.empty()) return drawn;  // nothing to draw on, and cairo wants memory behind the surface
    std::unique_ptr<cairo_surface_t, CairoSurfaceDeleter> surface(cairo_image_surface_create_for_data(
        drawn.data(), CAIRO_FORMAT_ARGB32, int(width), int(height), int(width) * 4));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        throw Failure(std::string("bitmapOutline: drawing surface failed: ") +
                      cairo_status_to_string(cairo_surface_status(surface.get())));
    }
    if (cairo_surface_get_type(surface.get()) != CAIRO_SURFACE_TYPE_IMAGE) {
        throw Failure("bitmapOutline: drawing surface is not an image surface");
    }
    std::unique_ptr<cairo_t, CairoContextDeleter> cr(cairo_create(surface.get()));
    if (const cairo_status_t status = cairo_status(cr.get()); status != CAIRO_STATUS_SUCCESS) {
        cr.reset();
        throw Failure(std::string("REASON ") + cairo_status_to_string(status));
    }
    // Out-of-range colour components clamp to white; only whether a pixel is touched matters.
    cairo_set_source_rgb(cr.get(), 50, 100, 150);
    cairo_set_line_width(cr.get(), reach);
    for (const Polyline& polyline : polylines) {
        const double x0 = polyline[0].x;
        const double y0 = polyline[0].y;
        cairo_move_to(cr.get(), x0, y0);
        // As a current point is set, cairo_arc first adds a line from the vertex to the start of
        // the circle, and that spoke is stroked too.
        cairo_arc(cr.get(), x0, y0, reach, 0.0, 2.0 * std::numbers::pi);
        // Start the polyline at its vertex, not where the circle ended.
        cairo_move_to(cr.get(), x0, y0);
        for (size_t i = 1; i < polyline.size(); ++i) cairo_line_to(cr.get(), polyline[i].x, polyline[i].y);
    }
    // A cairo context keeps its first error, so the one check after the stroke also catches
    // failures of the path calls above.
    cairo_stroke(cr.get());
    if (const cairo_status_t status = cairo_status(cr.get()); status != CAIRO_STATUS_SUCCESS) {
        throw Failure(std::string("REASON ") + cairo_status_to_string(status));
    }
    cairo_surface_flush(surface.get());
    // Finishing ends cairo's use of the pixel memory before the vector is returned, while the
    // surface object itself still exists.
    cairo_surface_finish(surface.get());
    if (const cairo_status_t status = cairo_surface_status(surface.get()); status != CAIRO_STATUS_SUCCESS) {
        throw Failure(std::string("REASON ") + cairo_status_to_string(status));
    }
    return drawn;
}

#ifdef TQ_OUTLINE_DUMP
void dumpDrawn(const std::vector<uint8_t>& drawn, uint32_t width, uint32_t height) {
    std::string grid;
    grid.reserve((static_cast<size_t>(width) + 1) * height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            grid += emptyPixel(drawn.data() + (static_cast<size_t>(y) * width + x) * 4) ? '-' : '*';
        }
        grid += '\n';
    }
    std::fwrite(grid.data(), 1, grid.size(), stdout);
    std::fflush(stdout);
}
#endif

}  // namespace

std::vector<Polyline> OutlineTracer::trace(std::span<const uint8_t> pixels, uint32_t width, uint32_t height) {
    std::vector<uint8_t> mask = edgeMask(pixels, width, height);
    auto flagged = [&](int64_t x, int64_t y) {
        return x >= 0 && y >= 0 && x < width && y < height && mask[static_cast<size_t>(y) * width + x];
    };
    auto clearFlag = [&](TracePoint p) { mask[static_cast<size_t>(p.y) * width + p.x] = 0; };

    std::vector<Polyline> polylines;
    std::deque<TracePoint> pending;
    for (uint32_t y = 0; y < height; ++y) {
        uint32_t scan = 0;
        while (true) {
            while (scan < width && !mask[static_cast<size_t>(y) * width + scan]) ++scan;
            if (scan == width) break;
            const TracePoint start{int32_t(scan), int32_t(y)};
            scan += 1;
            Polyline polyline{start};
            TracePoint lastVertex = start;
            std::optional<TracePoint> lastFound;
            clearFlag(start);
            pending.push_back(start);
            while (!pending.empty()) {
                const TracePoint p = pending.front();
                pending.pop_front();
                // Copied because a found neighbour rewrites the member lists: the row order stays
                // fixed for this pixel, while the column order is fetched anew for each row and
                // follows a turn at once.
                const std::array<int, 3> dys = dy_;
                for (int dy : dys) {
                    const std::array<int, 3> dxs = dx_;
                    for (int dx : dxs) {
                        if (!flagged(int64_t(p.x) + dx, int64_t(p.y) + dy)) continue;
                        const TracePoint found{p.x + dx, p.y + dy};
                        // Pushed and popped at the front, the deque is a stack: the walk goes on
                        // from the newest pixel and takes up older ones when that branch is
                        // exhausted.
                        pending.push_front(found);
                        // A vertex is due once the walk has left both the row and the column of
                        // the last vertex, and it is placed at the pixel before that. Walking
                        // (0,0), (1,0), (2,0), (2,1), the last pixel differs from (0,0) in x and
                        // y, so (2,0) becomes the corner.
                        if (lastFound && found.x != lastVertex.x && found.y != lastVertex.y) {
                            polyline.push_back(*lastFound);
                            lastVertex = *lastFound;
                        }
                        clearFlag(found);
                        // A step along an axis puts its direction first in the lists, so the walk
                        // prefers to go straight on: after a step right, the next pixel tries its
                        // right neighbour first. Diagonal steps leave the lists as they are.
                        if (dx == 1 && dy == 0) {
                            dx_ = {1, 0, -1};
                            dy_ = {0, -1, 1};
                        } else if (dx == -1 && dy == 0) {
                            dx_ = {-1, 0, 1};
                            dy_ = {0, 1, -1};
                        } else if (dx == 0 && dy == -1) {
                            dx_ = {0, 1, -1};
                            dy_ = {-1, 0, 1};
                        } else if (dx == 0 && dy == 1) {
                            dx_ = {0, -1, 1};
                            dy_ = {1, 0, -1};
                        }
                        lastFound = found;
                        // Leaves this row only, so a pixel takes at most one neighbour from each
                        // of its three rows. Those passed over stay flagged and can still be found
                        // later or start another polyline.
                        break;
                    }
                }
            }
            // A lone edge pixel still becomes a segment one pixel long.
            polyline.push_back(lastFound ? *lastFound : TracePoint{start.x + 1, start.y});
            polylines.push_back(std::move(polyline));
        }
    }
    return polylines;
}

std::vector<Polyline> keepOuterPolylines(const std::vector<Polyline>& polylines) {
    std::vector<Polyline> kept;
    std::vector<Box> boxes;
    boxes.reserve(polylines.size());
    for (const Polyline& polyline : polylines) boxes.push_back(boundsOf(polyline));
    for (size_t i = 0; i < polylines.size(); ++i) {
        bool inside = false;
        // Tracing starts polylines in row order, so an enclosing outline comes before what it
        // encloses. Polylines already dropped still count as enclosing here.
        for (size_t j = 0; j < i && !inside; ++j) {
            if (polylines[j].size() < 3) continue;
            const Box& box = boxes[j];
            for (const TracePoint& v : polylines[i]) {
                // Outside the bounding box the winding number is 0; skip the walk round the polygon.
                if (v.x < box.minX || v.x > box.maxX || v.y < box.minY || v.y > box.maxY) continue;
                if (windingNumber(polylines[j], v) != 0) {
                    inside = true;
                    break;
                }
            }
        }
        if (!inside) kept.push_back(polylines[i]);
    }
    return kept;
}

// Commands follow one another without a separator, and no path is closed. With xOffset 5 and yBase
// 100, the points (10,20) and (30,20) give M1.5,8.0L3.5,8.0.
std::string polylinesToPathText(const std::vector<Polyline>& polylines, int32_t xOffset, int32_t yBase) {
    std::string text;
    for (const Polyline& polyline : polylines) {
        for (size_t i = 0; i < polyline.size(); ++i) {
            text += i == 0 ? 'M' : 'L';
            appendTenths(text, wrappingAdd(polyline[i].x, xOffset));
            text += ',';
            appendTenths(text, wrappingSub(yBase, polyline[i].y));
        }
    }
    return text;
}

std::vector<uint8_t> thickenShape(std::span<const uint8_t> pixels, uint32_t width, uint32_t height,
                                  int32_t span, OutlineTracer& tracer) {
    checkPixelBuffer(pixels, width, height, "bitmapOutline");
    const std::vector<Polyline> edges = tracer.trace(pixels, width, height);
    const std::vector<uint8_t> drawn = strokePolylines(edges, width, height, span);
#ifdef TQ_OUTLINE_DUMP
    dumpDrawn(drawn, width, height);
#endif
    const size_t count = static_cast<size_t>(width) * height;
    std::vector<uint8_t> shape(count * 4, 0);
    for (size_t i = 0; i < count; ++i) {
        const bool given = !emptyPixel(pixels.data() + i * 4);
        // Pixels partly covered by the soft edge of a stroke have nonzero bytes too, so they count
        // as fully touched.
        const bool touched = !emptyPixel(drawn.data() + i * 4);
        if (span > 0 ? (given || touched) : (given && !touched)) shape[i * 4] = 255;
    }
    return shape;
}

std::string bitmapOutline(std::span<const uint8_t> pixels, int32_t xOffset, int32_t yBase, uint32_t width,
                          uint32_t height, int32_t span, bool outerOnly) {
    checkPixelBuffer(pixels, width, height, "bitmapOutline");
    OutlineTracer tracer;
    // Must outlive the if block, since pixels may view this memory until the final tracing is
    // done.
    std::vector<uint8_t> thickened;
    if (span != 0) {
        printLine("image_outline 001 outlineSpan:" + std::to_string(span));
        thickened = thickenShape(pixels, width, height, span, tracer);
        pixels = thickened;
    }
    std::vector<Polyline> polylines = tracer.trace(pixels, width, height);
    if (outerOnly) polylines = keepOuterPolylines(polylines);
    return polylinesToPathText(polylines, xOffset, yBase);
}

}  // namespace tq
