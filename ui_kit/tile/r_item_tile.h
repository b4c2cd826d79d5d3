#pragma once

#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <optional>

#include "ui_kit/tile/tile_grouping.h"

namespace kx {

// A value holder whose listeners can also be told without a change of value, so a page can
// rebuild one tile on demand.
class UpdateValueNotifier : public QObject {
    Q_OBJECT
public:
    explicit UpdateValueNotifier(QVariant value = {}, QObject* parent = nullptr)
        : QObject(parent), value_(std::move(value)) {}
    QVariant value() const { return value_; }
    void setValue(const QVariant& value) {
        if (value == value_) return;
        value_ = value;
        emit changed();
    }
    // Tells every listener, whether or not the value changed.
    void notify() { emit changed(); }
    QVariant data;

signals:
    void changed();

private:
    QVariant value_;
};

// A view that says how it wants to be laid out in a scroll view.
class RItemTile : public QWidget {
    Q_OBJECT
public:
    RItemTile(QWidget* child, TileSpec spec, UpdateValueNotifier* updateSignal = nullptr,
              QWidget* parent = nullptr);

    const TileSpec& spec() const { return spec_; }
    QWidget* child() const { return child_; }
    UpdateValueNotifier* updateSignal() const { return updateSignal_; }

private:
    QWidget* child_;
    TileSpec spec_;
    QPointer<UpdateValueNotifier> updateSignal_;
};

namespace RItemTileExtension {
// The spacing across defaults to the spacing along the main axis.
RItemTile* rGridTile(QWidget* view, int crossAxisCount, double mainAxisSpacing = 0,
                     std::optional<double> crossAxisSpacing = {},
                     std::optional<double> edgePaddingBottom = {},
                     UpdateValueNotifier* updateSignal = nullptr);
// Fills the rest of the viewport with the view centred in it.
RItemTile* rFill(QWidget* view, bool fillOverscroll = false);
}  // namespace RItemTileExtension

}  // namespace kx
