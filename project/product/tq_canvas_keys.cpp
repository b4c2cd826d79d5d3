/*
 * Reads canvas settings from the key-value store, each with the default used when nothing is
 * stored.
 */
#include "project/product/tq_canvas_keys.h"

#include "device/engraver_model.h"
#include "foundation/store/qvs_ex.h"

namespace kx {

namespace {

// The store is asked for a 64-bit integer, and the result is narrowed here.
int intKey(const char* key, int defaultValue) {
    return static_cast<int>(qvsGet<qint64>(QString::fromUtf8(key), defaultValue));
}

}  // namespace

int TqCanvasKeys::engraveType() const {
    return intKey(kEngraveType, 0);
}

int TqCanvasKeys::engraveLayer() const {
    return intKey(kEngraveLayer, 0);
}

int TqCanvasKeys::previewBrightness() const {
    return intKey(kPreviewBrightness, 50);
}

// The work area is worked out on each call, so the default follows the current engraver model.
double TqCanvasKeys::importTipMaxSize() const {
    return qvsGet<double>(QString::fromUtf8(kImportTipMaxWidth), EngraverModel::workAreaMm());
}

int TqCanvasKeys::isShowImageOutline() const {
    return intKey(kIsShowImageOutline, 0);
}

}  // namespace kx
