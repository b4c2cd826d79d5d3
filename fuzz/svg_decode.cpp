// kx-fuzz-deps: kx_canvas_vector
// SVG decoding on arbitrary documents: it must end with items or a clear error.
#include <QCoreApplication>
#include <QString>
#include <cstdint>
#include <cstdlib>

#include "canvas/vector/svg_decoder.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Image size lookups go through Qt's image plug-ins, which want an application object.
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    kx::SvgListener listener;
    size_t items = 0;
    listener.onDrawElement = [&items](const kx::SvgDrawItem&, const std::optional<QString>&,
                                      const std::optional<kx::SvgPaint>&,
                                      const std::optional<QRectF>&) { ++items; };
    const kx::SvgDecodeResponse response = kx::decodeSvgString(text, listener);
    if (!response.complete && response.error.isEmpty()) std::abort();
    return 0;
}
