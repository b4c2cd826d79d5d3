#pragma once

#include <QPointer>
#include <QWidget>

#include "ui_kit/tile/slider_tile.h"
#include "ui_kit/tile/tile_mixin.h"

namespace kx {

class CanvasDesignLayoutController;
class KXImageElement;
class KXProduct;
struct ElementBean;

// The panel above the property bar while a filter is chosen: the filter's switch and sliders over
// the selected image element's record. Opening it on an element of another filter gives the element
// that filter at once; every change re-filters the element without an undo step of its own (the
// layout controller records one step for the panel's whole visit).
class ImageFilterAdjustmentWidget : public QWidget {
    Q_OBJECT
public:
    explicit ImageFilterAdjustmentWidget(KXProduct& product, QWidget* parent = nullptr);

    // Reads the chosen filter and the selected element's record anew.
    void rebuild();

    RSwitch* switchWidget() const { return switch_; }
    SliderTile* firstSlider() const { return first_; }
    SliderTile* secondSlider() const { return second_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CanvasDesignLayoutController* controller() const;
    std::shared_ptr<KXImageElement> selectedImage() const;
    // Writes into the selected image element's record and re-filters it.
    void change(const std::function<void(ElementBean&)>& write);
    void clear();

    KXProduct& product_;
    int builtFilter_ = -1;
    QPointer<QWidget> switchRow_;
    QPointer<RSwitch> switch_;
    QPointer<SliderTile> first_;
    QPointer<SliderTile> second_;
    QPointer<QWidget> firstLabel_;
    QPointer<QWidget> secondLabel_;
};

}  // namespace kx
