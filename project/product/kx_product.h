#pragma once

#include <QPointer>
#include <functional>
#include <memory>
#include <type_traits>

#include "canvas/core/canvas_delegate.h"
#include "project/io/canvas_folder_project.h"
#include "project/product/design_layout_control.h"

namespace kx {

class DeviceModel;
class TqNativeImageHandle;

// The design page's long-lived objects, one set for the life of the process.
class KXProduct {
public:
    KXProduct();

    CanvasDelegate& canvasDelegate() { return *canvasDelegate_; }
    CanvasFolderProject& canvasProject() { return canvasProject_; }

    // The design layout's controller; the layout sets it each time it starts. Reading it before
    // then throws.
    std::shared_ptr<DesignLayoutControl> layoutController() const;
    void setLayoutController(std::shared_ptr<DesignLayoutControl> controller) {
        layoutController_ = std::move(controller);
    }
    // The controller as the layout's own type, which the layout's screens know.
    template <class T>
    std::shared_ptr<T> layoutControllerAs() const {
        static_assert(std::is_base_of_v<DesignLayoutControl, T>);
        return std::static_pointer_cast<T>(layoutController());
    }

    // Set by the design page each time it opens. Reading it before then, or after the model is
    // gone, throws.
    DeviceModel& deviceModel() const;
    void setDeviceModel(DeviceModel* model);

    TqNativeImageHandle* nativeApi = nullptr;
    std::function<void()> refreshParent;

private:
    std::unique_ptr<CanvasDelegate> canvasDelegate_;
    CanvasFolderProject canvasProject_;
    std::shared_ptr<DesignLayoutControl> layoutController_;
    // The model belongs to the window's view-model scope, which may end before the product does.
    QPointer<DeviceModel> deviceModel_;
};

// The holder of the product for the design screens.
struct CreationMixin {
    // Created on first use and kept until the process ends.
    static KXProduct& tqProduct();
};

}  // namespace kx
