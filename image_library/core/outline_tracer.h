#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tq {

struct TracePoint {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const TracePoint&) const = default;
};

using Polyline = std::vector<TracePoint>;

// Traces the edge pixels of a picture's non-empty shape into polylines. One tracer serves one call:
// its direction lists carry over from one polyline to the next, and into a second tracing of the
// same call, which changes where later polylines turn.
class OutlineTracer {
public:
    std::vector<Polyline> trace(std::span<const uint8_t> pixels, uint32_t width, uint32_t height);

private:
    std::array<int, 3> dx_{-1, 0, 1};
    std::array<int, 3> dy_{-1, 0, 1};
};

// Drops every polyline with a vertex inside an earlier polyline of three or more vertices.
std::vector<Polyline> keepOuterPolylines(const std::vector<Polyline>& polylines);

// "M" and "L" commands in tenths: X = (x + xOffset) / 10, Y = (yBase - y) / 10, one decimal each.
std::string polylinesToPathText(const std::vector<Polyline>& polylines, int32_t xOffset, int32_t yBase);

// The picture that the second tracing sees for a span other than 0: the traced edges stroked with
// cairo and merged with (positive span) or cut out of (negative span) the given shape.
std::vector<uint8_t> thickenShape(std::span<const uint8_t> pixels, uint32_t width, uint32_t height,
                                  int32_t span, OutlineTracer& tracer);

// The whole outline operation: thicken by `span` when not 0 (cairo strokes of width 2 x |span|),
// trace, filter and write the path text. Throws tq::Failure.
std::string bitmapOutline(std::span<const uint8_t> pixels, int32_t xOffset, int32_t yBase, uint32_t width,
                          uint32_t height, int32_t span, bool outerOnly);

}  // namespace tq
