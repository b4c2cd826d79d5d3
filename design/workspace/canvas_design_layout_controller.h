#pragma once

#include <QObject>
#include <QVariantAnimation>
#include <memory>

#include "canvas/element/element_painter.h"
#include "project/product/design_layout_control.h"

namespace kx {

class CanvasDelegate;
class DesignDialogs;
class ElementStateStack;

// What the property panel under the canvas shows.
enum class DesignShowPropertyType { none, edit, shape, variableText };

// Which panels of the design page show, and the property panel's kind. Every panel reads and
// writes its flags here; each flag signals only when it changes to a different value. It also
// hands the panels the page's dialogs, which outlive it.
class CanvasDesignLayoutController : public QObject, public DesignLayoutControl {
    Q_OBJECT
public:
    CanvasDesignLayoutController(CanvasDelegate& canvasDelegate, DesignDialogs& dialogs,
                                 QObject* parent = nullptr);
    ~CanvasDesignLayoutController() override;

    CanvasDelegate& canvasDelegate() const { return canvasDelegate_; }
    DesignDialogs& dialogs() const { return dialogs_; }

    DesignShowPropertyType showPropertyType() const { return showPropertyType_; }
    void setShowPropertyType(DesignShowPropertyType type);
    bool isShowPropertyType(DesignShowPropertyType type) const { return showPropertyType_ == type; }

    int getIsShowLayerPanel() const { return isShowLayerPanel_; }
    int getIsShowScalePanel() const { return isShowScalePanel_; }
    int getIsShowPreviewPanel() const override { return isShowPreviewPanel_; }
    int getIsShowImageFilter() const { return isShowImageFilter_; }
    void setIsShowLayerPanel(int value);
    void setIsShowScalePanel(int value);
    void setIsShowPreviewPanel(int value) override;
    // Opens, switches or closes the image-filter panel; closing records one undo step covering
    // everything done while it was open, and turns a computed outline into a canvas element.
    void setIsShowImageFilter(int code);
    // The panel is about to change this element: the panel's step covers it from its state now,
    // whatever the selection is when the panel closes.
    void noteImageFilterElement(const ElementPtr& element);

    // Drives the property panel in (1) and out (0) over 300 ms.
    QVariantAnimation& propertyLayoutController();
    bool isShowPropertyLayout() const { return isShowPropertyLayout_; }
    void showPropertyLayoutWidget();
    void hidePropertyLayoutWidget();
    // No type: edit when something is selected, else none.
    void toggleShowPropertyType(std::optional<DesignShowPropertyType> type = std::nullopt);
    // The edit and shape buttons: pressing the kind that shows takes it away again.
    void toggleShowPropertyTypeFrom(DesignShowPropertyType type);

    ElementPtr selectedElement() const;
    bool isSelectedElement() const;

signals:
    void showPropertyTypeChanged(DesignShowPropertyType type);
    void isShowLayerPanelChanged(int value);
    void isShowScalePanelChanged(int value);
    void isShowPreviewPanelChanged(int value);
    void isShowImageFilterChanged(int value);

private:
    void setFlag(int& flag, int value, void (CanvasDesignLayoutController::*changed)(int));
    void handOverOutline();
    void closeImageFilter(bool onlyIfChanged);
    // The step from the states noted to the noted elements' states now; with `onlyIfChanged`, none
    // when nothing differs.
    void recordImageFilterStep(bool onlyIfChanged);

    CanvasDelegate& canvasDelegate_;
    DesignDialogs& dialogs_;
    DesignShowPropertyType showPropertyType_ = DesignShowPropertyType::none;
    int isShowLayerPanel_ = 0;
    int isShowImageFilter_ = 0;
    int isShowPreviewPanel_ = 0;
    int isShowScalePanel_ = 0;
    QVariantAnimation* propertyLayoutController_ = nullptr;
    bool isShowPropertyLayout_ = false;
    std::shared_ptr<ElementStateStack> imageFilterBeforeState_;
    ElementList imageFilterElements_;
    int beforeUndoRedoId_ = 0;
};

}  // namespace kx
