/*
 * Erases pixels from a packed RGBA buffer and keeps enough to put them back. A stroke is painted
 * into a picture whose alpha then serves as the mask for erasing, while the wand floods outward
 * from one pixel by its blue value. Both return a record of cleared points with their old colours,
 * paired by index. Undo writes those colours back and redo clears the same points, so a record
 * belongs to a buffer of the size it was made on.
 */
#include "image_tools/eraser/erase_restore_ops.h"

#include <QPainter>
#include <cmath>
#include <cstdlib>
#include <deque>

#include "foundation/log/l.h"
#include "foundation/util/image_ex.h"

namespace kx::EraseRestoreOps {

namespace {

// The casts come before the shifts because a byte of 128 or more moved up 24 bits would not fit an
// int. Red 1, green 2, blue 3 and alpha 255 give 0x010203FF.
inline quint32 packed(const uchar* p) {
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]);
}

inline void clear(uchar* p) {
    p[0] = p[1] = p[2] = p[3] = 0;
}

// The pixel of a recorded point; nothing for a point outside the picture.
std::optional<qsizetype> offsetOf(QPointF point, int width, int height) {
    const double fx = std::floor(point.x());
    const double fy = std::floor(point.y());
    // Flooring first makes -0.5 count as -1, outside, where a plain cast would give 0. The negated
    // test also turns away NaN, for which each comparison is false.
    if (!(fx >= 0 && fy >= 0 && fx < width && fy < height)) return std::nullopt;
    // At width 10, the point (2.7, 1.2) is pixel (2, 1): (1 * 10 + 2) * 4 = 48.
    return (qsizetype(fy) * width + qsizetype(fx)) * 4;
}

QString sizeText(const char* what, int width, int height, qsizetype length) {
    return QStringLiteral("%1 width:%2, height%3, length:%4")
        .arg(QLatin1String(what))
        .arg(width)
        .arg(height)
        .arg(length);
}

}  // namespace

void pathDrawPaint(QPainter& painter, const EraseRestoreLinePath& stroke) {
    if (stroke.points.isEmpty()) return;
    QPen pen(Qt::black, stroke.strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    const double r = stroke.strokeWidth / 2.0;
    // The loop below needs two points to draw a line, so this dot is what a one-point stroke
    // leaves.
    painter.drawEllipse(stroke.points.front(), r, r);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    for (qsizetype k = 1; k < stroke.points.size(); ++k)
        painter.drawLine(stroke.points[k - 1], stroke.points[k]);
    painter.restore();
}

QImage imagePaintPath(const EraseRestoreLinePath& stroke, int width, int height) {
    QImage image(width, height, QImage::Format_RGBA8888);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    pathDrawPaint(painter, stroke);
    return image;
}

EraseRestoreLinePath imageEraseImage(QByteArray& pixels, int width, int height,
                                     const QByteArray& strokePixels, int strokeWidth) {
    L::d(sizeText("imageEraseImage", width, height, pixels.size()));
    EraseRestoreLinePath record;
    record.strokeWidth = strokeWidth;
    const qsizetype count = std::min(pixels.size(), strokePixels.size()) / 4;
    auto* p = reinterpret_cast<uchar*>(pixels.data());
    const auto* m = reinterpret_cast<const uchar*>(strokePixels.constData());
    for (qsizetype n = 0; n < count && n < qsizetype(width) * height; ++n) {
        uchar* px = p + n * 4;
        // Pixels already transparent stay out of the record. Any stroke alpha above 0 clears the
        // pixel whole, so the faint antialiased rim erases as fully as the middle.
        if (px[3] == 0 || m[n * 4 + 3] == 0) continue;
        record.values.append(packed(px));
        record.points.append(QPointF(n % width, n / width));
        clear(px);
    }
    L::d(QStringLiteral("imageEraseImage count:") + QString::number(record.points.size()));
    return record;
}

std::optional<EraseRestoreLinePath> imageMagicWand(QByteArray& pixels, int width, int height, QPointF p,
                                                   int tolerance) {
    L::d(QStringLiteral("doWMEdit start!"));
    const auto seedAt = offsetOf(p, width, height);
    if (!seedAt || pixels.size() < qsizetype(width) * height * 4) return std::nullopt;
    auto* px = reinterpret_cast<uchar*>(pixels.data());
    uchar* seedPx = px + *seedAt;
    const int seed = seedPx[2];
    L::d(QStringLiteral("imageMagicWand color:%1, %2").arg(seed).arg(seedPx[3]));
    if (seedPx[3] == 0) return std::nullopt;

    EraseRestoreLinePath record;
    record.strokeWidth = tolerance;
    const int x0 = int(std::floor(p.x()));
    const int y0 = int(std::floor(p.y()));
    record.values.append(packed(seedPx));
    record.points.append(QPointF(x0, y0));
    // Zero alpha doubles as the visited mark. Clearing a pixel as it is queued, not as it is taken
    // out, keeps its neighbours from queuing and recording it again.
    clear(seedPx);
    std::deque<std::pair<int, int>> queue{{x0, y0}};
    while (!queue.empty()) {
        const auto [qx, qy] = queue.front();
        queue.pop_front();
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const int u = qx + dx;
                const int v = qy + dy;
                if (u < 0 || u >= width || v < 0 || v >= height) continue;
                uchar* q = px + (qsizetype(v) * width + u) * 4;
                // Blue is compared with the seed's, not the neighbour's, so a gradient cannot
                // carry the fill away step by step. With seed 100 and tolerance 20, 80 to 120
                // match and 121 does not. The centre pixel, already cleared, fails the alpha test.
                if (q[3] == 0 || std::abs(int(q[2]) - seed) > tolerance) continue;
                record.values.append(packed(q));
                record.points.append(QPointF(u, v));
                clear(q);
                queue.emplace_back(u, v);
            }
        }
    }
    L::d(QStringLiteral("imageMagicWand count:") + QString::number(record.points.size()));
    return record;
}

void imagePrevious(QByteArray& pixels, int width, int height, const EraseRestoreLinePath& record) {
    L::d(sizeText("imagePrevious", width, height, pixels.size()));
    auto* px = reinterpret_cast<uchar*>(pixels.data());
    for (qsizetype k = 0; k < record.points.size() && k < record.values.size(); ++k) {
        const auto at = offsetOf(record.points[k], width, height);
        // Points outside the picture or past the buffer's end are skipped, and the rest of the
        // record is still restored.
        if (!at || *at + 4 > pixels.size()) continue;
        const quint32 v = record.values[k];
        px[*at] = uchar(v >> 24);
        px[*at + 1] = uchar(v >> 16);
        px[*at + 2] = uchar(v >> 8);
        px[*at + 3] = uchar(v);
    }
    L::d(QStringLiteral("imagePrevious length:") + QString::number(record.points.size()));
}

void imageNext(QByteArray& pixels, int width, int height, const EraseRestoreLinePath& record) {
    L::d(sizeText("imageNext", width, height, pixels.size()));
    auto* px = reinterpret_cast<uchar*>(pixels.data());
    // Redo needs no colour values, as the points alone say what to clear.
    for (const QPointF& point : record.points) {
        const auto at = offsetOf(point, width, height);
        if (at && *at + 4 <= pixels.size()) clear(px + *at);
    }
    L::d(QStringLiteral("imageNext length:") + QString::number(record.points.size()));
}

}  // namespace kx::EraseRestoreOps
