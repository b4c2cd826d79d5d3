#pragma once

#include <QWidget>

namespace kx {

class AddDoodleWidget;
class AddImageWidget;
class AddMaterialWidget;
class AddShapeWidget;
class AddTextWidget;
class DesignDialogs;
class DesignPanels;
class KXProduct;

// The bar along the bottom of the design page from which content is added: album, text,
// material, shape and doodle, then the chrome's edit, layer and setting buttons. It scrolls
// sideways when the window is too narrow for it. The chrome's buttons come from the panels, the
// add buttons open the dialogs.
class CanvasDesignBasicsLayoutWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 65;

    CanvasDesignBasicsLayoutWidget(KXProduct& product, DesignPanels& panels, DesignDialogs& dialogs,
                                   QWidget* parent = nullptr);

    AddImageWidget* imageButton() const { return image_; }
    AddTextWidget* textButton() const { return text_; }
    AddMaterialWidget* materialButton() const { return material_; }
    AddShapeWidget* shapeButton() const { return shape_; }
    AddDoodleWidget* doodleButton() const { return doodle_; }

private:
    AddImageWidget* image_ = nullptr;
    AddTextWidget* text_ = nullptr;
    AddMaterialWidget* material_ = nullptr;
    AddShapeWidget* shape_ = nullptr;
    AddDoodleWidget* doodle_ = nullptr;
};

}  // namespace kx
