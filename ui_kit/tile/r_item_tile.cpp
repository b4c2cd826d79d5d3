/*
 * Wraps a view in a widget that carries its layout wishes as a TileSpec, with two factories that
 * fill in the spec for grid cells and for filling the viewport. The tile only stores the update
 * signal and does not connect to it; being a QPointer, it turns null when the notifier is
 * destroyed.
 */
#include "ui_kit/tile/r_item_tile.h"

#include <QVBoxLayout>

namespace kx {

RItemTile::RItemTile(QWidget* child, TileSpec spec, UpdateValueNotifier* updateSignal, QWidget* parent)
    : QWidget(parent), child_(child), spec_(spec), updateSignal_(updateSignal) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // A null child is allowed and leaves an empty tile that still carries its spec.
    if (child_) layout->addWidget(child_);
}

namespace RItemTileExtension {

RItemTile* rGridTile(QWidget* view, int crossAxisCount, double mainAxisSpacing,
                     std::optional<double> crossAxisSpacing, std::optional<double> edgePaddingBottom,
                     UpdateValueNotifier* updateSignal) {
    TileSpec spec;
    spec.sliverKind = SliverKind::grid;
    spec.crossAxisCount = crossAxisCount;
    spec.mainAxisSpacing = mainAxisSpacing;
    // Left out, the cross spacing follows the main one: a main spacing of 8 gives 8 both ways.
    spec.crossAxisSpacing = crossAxisSpacing.value_or(mainAxisSpacing);
    spec.edgePaddingBottom = edgePaddingBottom;
    return new RItemTile(view, spec, updateSignal);
}

RItemTile* rFill(QWidget* view, bool fillOverscroll) {
    TileSpec spec;
    spec.fillRemaining = true;
    spec.centreInFill = true;
    spec.fillOverscroll = fillOverscroll;
    return new RItemTile(view, spec);
}

}  // namespace RItemTileExtension

}  // namespace kx
