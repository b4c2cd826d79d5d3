#pragma once

namespace kx {

// The design layout's controller as the product holds it. The layout itself lives above the
// project model, so the product knows it only through this face.
class DesignLayoutControl {
public:
    virtual ~DesignLayoutControl() = default;

    // 1 while the frame preview panel shows; a back request is ignored then.
    virtual int getIsShowPreviewPanel() const = 0;
    // The preview panel, which sits below the layout, closes itself through this.
    virtual void setIsShowPreviewPanel(int value) = 0;
};

}  // namespace kx
