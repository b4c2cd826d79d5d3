#pragma once

#include <QFuture>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

#include "device/device_enums.h"
#include "project/io/kx_canvas_project.h"

class QWidget;

namespace kx {

class CanvasDelegate;
class KXProduct;

// The rows the property panel can show; the panel picks them from the selection.
enum class PropertyRowKind { group, picture, path, text, basics, shape, variableText };

// Where the design frame meets the panels and dialogs made elsewhere. Every slot is empty until the
// application fills it: an empty view slot shows nothing, an empty dialog slot answers at once as
// if the dialog had been dismissed. Tests fill them with fakes.
struct DesignSlots {
    // The basics bar along the bottom edge (65 px high).
    std::function<QWidget*(KXProduct&, QWidget* parent)> basicsBar;
    // One row of the property panel.
    std::function<QWidget*(KXProduct&, PropertyRowKind, QWidget* parent)> propertyRow;
    // The content of the layer panel.
    std::function<QWidget*(KXProduct&, QWidget* parent)> layerPanel;
    // The content of the image-filter adjustment card.
    std::function<QWidget*(KXProduct&, QWidget* parent)> imageFilterAdjustment;
    // Opens the setting dialog.
    std::function<void(KXProduct&, QWidget* context)> settingDialog;
    // Shows the connect-device dialog; completes when it has closed.
    std::function<QFuture<void>(QWidget* context)> connectDevice;
    // Shows the engraving layer as a dialog; "engraveType" is already stored.
    std::function<void(KXProduct&, QWidget* context)> openEngraveingLayer;
    // Asks for the circumference of the object on the roller in whole millimetres; none when dismissed.
    std::function<QFuture<std::optional<int>>(QWidget* context)> inputObjectSize;
    // The add-text dialog for an existing text element; answers the map with "text" and "mtype",
    // or none when dismissed.
    std::function<QFuture<std::optional<QVariantMap>>(QWidget* context, CanvasDelegate&, const QString& text,
                                                      qint64 mtype)>
        addTextDialog;

    // The oversize-import question; calls back with true to scale down, false to keep the size, or
    // never when dismissed.
    std::function<void(QWidget* context, std::function<void(std::optional<bool>)> onScaleResult)> askOversize;

    // The engraver as the design frame sees it; when empty, the product's device model answers.
    std::function<DeviceConnectState()> connectState;
    std::function<QFuture<void>(CommandType, const QList<int>&)> sendCommand;
};

// The one set of slots of the process.
DesignSlots& designSlots();

// What an import started from the screen needs of it: the oversize question and the toast for an
// unsupported file. Once the screen is gone, an import goes on without asking.
KXCanvasProject::ImportHooks designImportHooks(QWidget* context);

// The link state of the current engraver (disconnect without one).
DeviceConnectState designConnectState(KXProduct& product);
inline bool designIsConnected(KXProduct& product) {
    return designConnectState(product) == DeviceConnectState::connected;
}
// Sends one command to the engraver; a failure is logged, never thrown.
QFuture<void> designSendCommand(KXProduct& product, CommandType type, const QList<int>& parameters = {});

}  // namespace kx
