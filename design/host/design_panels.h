#pragma once

#include <QList>

class QWidget;

namespace kx {

class KXProduct;

// The rows the property panel can show; the panel picks them from the selection.
enum class PropertyRowKind { group, picture, path, text, basics, shape, variableText };

// The panels the design layout builds around the canvas. They live above the layout, so it asks
// for them here instead of naming them.
class DesignPanels {
public:
    virtual ~DesignPanels() = default;

    // The basics bar along the bottom edge (65 px high).
    virtual QWidget* basicsBar(KXProduct& product, QWidget* parent) = 0;
    // One row of the property panel.
    virtual QWidget* propertyRow(KXProduct& product, PropertyRowKind kind, QWidget* parent) = 0;
    // The content of the layer panel.
    virtual QWidget* layerPanel(KXProduct& product, QWidget* parent) = 0;
    // The content of the image-filter adjustment card.
    virtual QWidget* imageFilterAdjustment(KXProduct& product, QWidget* parent) = 0;
    // The edit, layer and setting buttons of the canvas chrome, placed at the end of the basics bar.
    virtual QList<QWidget*> chromeTriggers(KXProduct& product) = 0;
};

}  // namespace kx
