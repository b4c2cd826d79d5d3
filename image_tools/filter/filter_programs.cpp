#include "image_tools/filter/filter_programs.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <cmath>
#include <vector>

// The math, the same as the fragment shaders in image_tools/shaders/ (the GPU runs those; this is
// the fallback). A pixel is (R, G, B, A), straight alpha, a = A / 255.
//   Lw = (0.299 R + 0.587 G + 0.114 B) · a + 255 · (1 − a)
// is its lightness laid over white paper, so a half-transparent dark pixel reads as mid-grey. It is
// computed in whole numbers, Lw · 255000 = (299 R + 587 G + 114 B) A + 255000 (255 − A), so a pixel
// right at a threshold falls on the same side on every processor.
// A pixel with A = 0 stays (0, 0, 0, 0) in every filter and mode: there is nothing there to engrave.
// Light output is (0, 0, 0, 0) as well, because the outline tracer and the raster converter read
// transparency as "leave empty".
//
// Grey (u2 invert, u3 contrast c, u4 brightness b, u5 bits n; top = 2^n − 1 = 255):
//   v = clamp(round(Lw · (1 + c) + b · top), 0, top);  invert: v = top − v
//   v = top -> (0, 0, 0, 0), else (v, v, v, 255).
// Black and white (u2 invert, u3 threshold t):
//   ink = Lw · 255000 < ceil(t · 255000)  (t clamped to [−1, 256]);  invert: ink = not ink
//   ink -> (0, 0, 0, 255), else (0, 0, 0, 0).
// Seal (u2 invert, u3 threshold t, u4 neighbours m = 8): ink as for black and white, then a pixel is
// ink when more than half of the m + 1 pixels of its 3 × 3 neighbourhood are ink (edge pixels repeat
// the nearest row or column; transparent pixels are never ink). The majority drops specks and fills
// pinholes, so a stamp comes out as solid areas; an odd neighbourhood keeps invert an exact complement.

namespace kx::FilterPrograms {

namespace {

// Lw · 255000, exact in 32 bits.
inline int scaledLightness(const uchar* p) {
    return (299 * p[0] + 587 * p[1] + 114 * p[2]) * p[3] + 255000 * (255 - p[3]);
}

inline float lightnessOverWhite(const uchar* p) {
    return float(scaledLightness(p)) / 255000.0f;
}

// Lw · 255000 below this is darker than the threshold.
inline int inkLimit(float threshold) {
    return int(std::ceil(std::clamp(threshold, -1.0f, 256.0f) * 255000.0f));
}

inline void setPixel(uchar* p, uchar r, uchar g, uchar b, uchar a) {
    p[0] = r;
    p[1] = g;
    p[2] = b;
    p[3] = a;
}

inline bool ink(const uchar* p, int limit, bool invert) {
    if (p[3] == 0) return false;
    return (scaledLightness(p) < limit) != invert;
}

void grayRow(const Uniforms& u, const uchar* in, uchar* out, int width) {
    const bool invert = u[2] != 0.0f;
    const float contrast = u[3];
    const float brightness = u[4];
    const float top = std::exp2(u[5]) - 1.0f;
    for (int x = 0; x < width; ++x, in += 4, out += 4) {
        if (in[3] == 0) {
            setPixel(out, 0, 0, 0, 0);
            continue;
        }
        float v =
            std::clamp(std::round(lightnessOverWhite(in) * (1.0f + contrast) + brightness * top), 0.0f, top);
        if (invert) v = top - v;
        if (v >= top) {
            setPixel(out, 0, 0, 0, 0);
        } else {
            const auto g = static_cast<uchar>(v);
            setPixel(out, g, g, g, 255);
        }
    }
}

void bwRow(const Uniforms& u, const uchar* in, uchar* out, int width) {
    const bool invert = u[2] != 0.0f;
    const int limit = inkLimit(u[3]);
    for (int x = 0; x < width; ++x, in += 4, out += 4) {
        setPixel(out, 0, 0, 0, ink(in, limit, invert) ? 255 : 0);
    }
}

void sealRow(const Uniforms& u, const QImage& in, int y, uchar* out) {
    const bool invert = u[2] != 0.0f;
    const int width = in.width();
    const int height = in.height();
    const int majority = int(u[4]) / 2 + 1;
    const int limit = inkLimit(u[3]);
    const uchar* rows[3] = {in.constScanLine(std::max(y - 1, 0)), in.constScanLine(y),
                            in.constScanLine(std::min(y + 1, height - 1))};
    for (int x = 0; x < width; ++x, out += 4) {
        if (rows[1][x * 4 + 3] == 0) {
            setPixel(out, 0, 0, 0, 0);
            continue;
        }
        const int cols[3] = {std::max(x - 1, 0), x, std::min(x + 1, width - 1)};
        int count = 0;
        for (const uchar* row : rows) {
            for (int c : cols) count += ink(row + c * 4, limit, invert) ? 1 : 0;
        }
        setPixel(out, 0, 0, 0, count >= majority ? 255 : 0);
    }
}

QThreadPool& filterPool() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(QThread::idealThreadCount());
        return p;
    }();
    return *pool;
}

}  // namespace

Uniforms grayUniforms(int width, int height, bool invert, double contrast, double brightness) {
    return {float(width),
            float(height),
            invert ? 1.0f : 0.0f,
            float(contrast),
            float(brightness),
            8.0f,
            0,
            0,
            0,
            0};
}

Uniforms thresholdUniforms(int width, int height, bool invert, double threshold) {
    return {float(width), float(height), invert ? 1.0f : 0.0f, float(threshold), 8.0f, 0, 0, 0, 0, 0};
}

namespace {

// Takes the output's bits once: QImage::scanLine on a shared image would detach from every thread.
void runRowsInto(Program program, const Uniforms& u, const QImage& in, uchar* outBits, qsizetype stride,
                 int rowBegin, int rowEnd) {
    for (int y = rowBegin; y < rowEnd; ++y) {
        uchar* dst = outBits + stride * y;
        switch (program) {
            case Program::gray:
                grayRow(u, in.constScanLine(y), dst, in.width());
                break;
            case Program::bw:
                bwRow(u, in.constScanLine(y), dst, in.width());
                break;
            case Program::seal:
                sealRow(u, in, y, dst);
                break;
        }
    }
}

}  // namespace

void runRows(Program program, const Uniforms& u, const QImage& in, QImage& out, int rowBegin, int rowEnd) {
    runRowsInto(program, u, in, out.bits(), out.bytesPerLine(), rowBegin, rowEnd);
}

QImage runParallel(Program program, const Uniforms& u, const QImage& input) {
    const QImage in = input.convertToFormat(QImage::Format_RGBA8888);
    QImage out(in.size(), QImage::Format_RGBA8888);
    if (in.isNull()) return out;
    // A few bands a thread balances uneven rows without paying for one task a row.
    const int bandCount = std::min(in.height(), filterPool().maxThreadCount() * 4);
    std::vector<std::pair<int, int>> bands;
    for (int k = 0; k < bandCount; ++k) {
        bands.emplace_back(in.height() * k / bandCount, in.height() * (k + 1) / bandCount);
    }
    uchar* bits = out.bits();
    const qsizetype stride = out.bytesPerLine();
    QtConcurrent::blockingMap(&filterPool(), bands, [&](const std::pair<int, int>& band) {
        runRowsInto(program, u, in, bits, stride, band.first, band.second);
    });
    return out;
}

QImage runSingleThreaded(Program program, const Uniforms& u, const QImage& input) {
    const QImage in = input.convertToFormat(QImage::Format_RGBA8888);
    QImage out(in.size(), QImage::Format_RGBA8888);
    runRows(program, u, in, out, 0, in.height());
    return out;
}

}  // namespace kx::FilterPrograms
