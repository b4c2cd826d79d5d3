// kx-fuzz-deps: kx_canvas_vector
// The SVG path-data parser on arbitrary text.
#include <QString>
#include <cstdint>

#include "canvas/vector/svg_path_data_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QPainterPath path = kx::SvgStringEx::toUiPath(text);
    (void)path.elementCount();
    return 0;
}
