#pragma once

#include <QPointer>
#include <QWidget>

namespace kx {

class CanvasDesignLayoutController;
class CanvasIconWidget;
class KXProduct;

// The picture row of the property panel: five filter tiles, the eraser, outline and crop tiles and
// two separators. A filter tile shows as selected while the selected element's record has its
// filter; the row is drawn anew from the record at every rebuild.
class CanvasPictureEditWidget : public QWidget {
    Q_OBJECT
public:
    explicit CanvasPictureEditWidget(KXProduct& product, QWidget* parent = nullptr);

    void rebuild();
    // The tiles left to right: black and white, dithering, grey, print, seal, eraser, outline, crop.
    QList<CanvasIconWidget*> tiles() const;

private:
    CanvasDesignLayoutController* controller() const;

    KXProduct& product_;
    QPointer<QWidget> row_;
};

}  // namespace kx
