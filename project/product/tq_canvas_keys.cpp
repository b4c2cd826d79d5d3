#include "project/product/tq_canvas_keys.h"

#include "device/tq_helper.h"
#include "foundation/store/qvs_ex.h"

namespace kx {

namespace {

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

double TqCanvasKeys::importTipMaxSize() const {
    const bool small = TqHelper::deviceName && TqHelper::deviceName->contains(QLatin1String("LaserM12"));
    return qvsGet<double>(QString::fromUtf8(kImportTipMaxWidth), small ? 80.0 : 100.0);
}

int TqCanvasKeys::isShowImageOutline() const {
    return intKey(kIsShowImageOutline, 0);
}

}  // namespace kx
