#pragma once

#include <QPicture>
#include <QSizeF>
#include <QString>
#include <QStringView>
#include <optional>

#include "canvas/vector/svg_listener.h"

namespace kx {

struct SvgDecodeResponse {
    bool complete = false;
    QString error;  // why the document could not be decoded; items already delivered stay delivered
    // The page the drawing stands on, in the items' coordinates: logical pixels, the root's width and
    // height as their units measure (its view box already applied). Empty when the document could not
    // be read.
    QSizeF pageSize;
};

// Decodes SVG text into the listener's drawn items. SVG files come from anywhere: nothing outside the
// document is fetched, and its size, nesting and expansion are bounded. `localeName` ("zh_CN") chooses
// among language alternatives; empty means the application's locale. Once the program's end is raised
// it throws ReadStopped at the next element (see ProgramEnd).
SvgDecodeResponse decodeSvgString(QStringView svgText, SvgListener& listener, const QString& localeName = {});

// Style stroke widths written in millimetres or inches ("stroke-width:0.5mm") as plain numbers in the
// document's pixels, for readers that take stroke widths without units.
QString delSVGUnit(const QString& svgText);

// An SVG asset of the application's resources recorded as a picture bounded by the document's size:
// "assets/svg/x.svg", "packages/<name>/assets/svg/x.svg" or ":/assets/svg/x.svg". None when it is
// missing or broken.
std::optional<QPicture> loadAssetSvgPicture(const QString& assetKey);

}  // namespace kx
