#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPointF>
#include <optional>

class QPainter;

namespace kx {

enum class EditType { erase, magicWand };

// A live stroke (pointer positions in picture pixels) or a change record (every cleared pixel with
// its old value).
struct EraseRestoreLinePath {
    QList<QPointF> points;
    // Old RGBA of each cleared pixel, in the order of points, packed R << 24 | G << 16 | B << 8 | A:
    // all four channels, so that undo brings a colour picture back as it was.
    QList<quint32> values;
    EditType editType = EditType::erase;
    int strokeWidth = 20;
};

// Edits on packed RGBA bytes (width * height * 4, straight alpha).
namespace EraseRestoreOps {

// Round caps and joins, opaque black, the stroke's width; the first point draws a dot.
void pathDrawPaint(QPainter& painter, const EraseRestoreLinePath& stroke);
// The stroke drawn into a transparent picture of width x height.
QImage imagePaintPath(const EraseRestoreLinePath& stroke, int width, int height);

// Clears every visible pixel that the stroke picture covers; the record lists them (none: nothing changed).
EraseRestoreLinePath imageEraseImage(QByteArray& pixels, int width, int height,
                                     const QByteArray& strokePixels, int strokeWidth);

// Clears the region of visible pixels connected to p (diagonals too) whose blue channel lies within
// the tolerance of the seed's. Nothing when p is outside the picture or its pixel is transparent.
std::optional<EraseRestoreLinePath> imageMagicWand(QByteArray& pixels, int width, int height, QPointF p,
                                                   int tolerance);

// Undo: writes the record's old values back. Redo: clears the record's pixels again.
void imagePrevious(QByteArray& pixels, int width, int height, const EraseRestoreLinePath& record);
void imageNext(QByteArray& pixels, int width, int height, const EraseRestoreLinePath& record);

}  // namespace EraseRestoreOps

}  // namespace kx
