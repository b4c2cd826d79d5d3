/*
 * Hands out the one shared product and checks its late-set parts on each read, so a missing one
 * throws instead of giving a null.
 */
#include "project/product/kx_product.h"

#include "device/device_model.h"
#include "foundation/error/r_exception.h"

namespace kx {

KXProduct::KXProduct() : canvasDelegate_(std::make_unique<CanvasDelegate>()) {}

std::shared_ptr<DesignLayoutControl> KXProduct::layoutController() const {
    if (!layoutController_) throw RException(QStringLiteral("KXProduct.layoutController is not set yet"));
    return layoutController_;
}

// The QPointer turns null when the model is destroyed, but a returned reference does not; fetch it
// anew rather than keep it.
DeviceModel& KXProduct::deviceModel() const {
    if (!deviceModel_) throw RException(QStringLiteral("KXProduct.deviceModel is not set yet"));
    return *deviceModel_;
}

void KXProduct::setDeviceModel(DeviceModel* model) {
    deviceModel_ = model;
}

KXProduct& CreationMixin::tqProduct() {
    // Never destroyed: screens borrow its objects until the very end of the process.
    static KXProduct* product = new KXProduct();
    return *product;
}

}  // namespace kx
