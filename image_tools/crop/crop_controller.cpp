/*
 * Forwards the owner's commands to the attached editor; each goes through delegate(), which throws
 * when none is attached, so a command is never silently lost.
 */
#include "image_tools/crop/crop_controller.h"

#include "foundation/error/r_invalid_exception.h"

namespace kx {

const CropControllerDelegate& CropController::delegate() const {
    if (!delegate_) throw RInvalidException(QStringLiteral("CropController has no editor attached"));
    return *delegate_;
}

void CropController::crop() {
    delegate().onCrop(false);
}

void CropController::cropCircle() {
    // True asks for an oval cut, whatever shape the editor's mask shows.
    delegate().onCrop(true);
}

void CropController::setAspectRatio(std::optional<double> ratio) {
    delegate().onChangeAspectRatio(ratio);
}

void CropController::setWithCircleUi(bool circle) {
    delegate().onChangeWithCircleUi(circle);
}

}  // namespace kx
