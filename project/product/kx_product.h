#pragma once

#include <functional>
#include <memory>

#include "canvas/core/canvas_delegate.h"
#include "project/io/canvas_folder_project.h"

namespace kx {

class DeviceModel;
class TqNativeImageHandle;

// The design page's long-lived objects, one set for the life of the process.
class KXProduct {
public:
    KXProduct();

    CanvasDelegate& canvasDelegate() { return *canvasDelegate_; }
    CanvasFolderProject& canvasProject() { return canvasProject_; }

    // The design layout's controller, held without knowing its type; the layout sets it each time
    // it starts. Reading it before then throws.
    std::shared_ptr<void> layoutController() const;
    void setLayoutController(std::shared_ptr<void> controller) { layoutController_ = std::move(controller); }
    template <class T>
    std::shared_ptr<T> layoutControllerAs() const {
        return std::static_pointer_cast<T>(layoutController());
    }

    // Set by the design page each time it opens. Reading it before then throws.
    DeviceModel& deviceModel() const;
    void setDeviceModel(DeviceModel* model) { deviceModel_ = model; }

    TqNativeImageHandle* nativeApi = nullptr;
    std::function<void()> refreshParent;

private:
    std::unique_ptr<CanvasDelegate> canvasDelegate_;
    CanvasFolderProject canvasProject_;
    std::shared_ptr<void> layoutController_;
    DeviceModel* deviceModel_ = nullptr;
};

// The holder of the product for the design screens.
struct CreationMixin {
    // Created on first use and kept until the process ends.
    static KXProduct& tqProduct();
};

}  // namespace kx
