#pragma once

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>

#include "device/device_enums.h"
#include "project/io/kx_canvas_project.h"

class QWidget;

namespace kx {

class CanvasDelegate;
class DeviceModel;
class EngraveSession;
class KXProduct;

// The rows the property panel can show; the panel picks them from the selection.
enum class PropertyRowKind { group, picture, path, text, basics, shape, variableText };

// A built-in material as the materials page hands it back: 1 a PNG picture, 2 an SVG picture.
struct ChosenMaterial {
    int type = 0;
    QString sourcePath;
};

// Everything the design page reaches beyond its canvas: its panels, its dialogs, the screens of
// the application and the engraver. The page is made with one, its layout hands it to the
// panels through their controller. The design's own panels and dialogs are answered by
// DesignScreens; the application adds what lives above the design page.
class DesignHost {
public:
    virtual ~DesignHost() = default;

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

    // Sort, align, distribute and merge of the selection.
    virtual void openArrangeDialog(QWidget* context, CanvasDelegate& canvas) = 0;
    virtual void openAlignDialog(QWidget* context, CanvasDelegate& canvas) = 0;
    virtual void openAverageDialog(QWidget* context, CanvasDelegate& canvas) = 0;
    virtual void openMergeDialog(QWidget* context, KXProduct& product) = 0;
    // The text dialogs of the text row.
    virtual void openTextFontsDialog(QWidget* context, CanvasDelegate& canvas) = 0;
    virtual void openTextStyleDialog(QWidget* context, CanvasDelegate& canvas) = 0;
    virtual void openTextAlignDialog(QWidget* context, CanvasDelegate& canvas) = 0;
    virtual void openTextCurvatureDialog(QWidget* context, CanvasDelegate& canvas) = 0;
    // The setting dialog.
    virtual void settingDialog(KXProduct& product, QWidget* context) = 0;
    // The add-text dialog for an existing text element; answers the map with "text" and "mtype",
    // or none when dismissed.
    virtual QFuture<std::optional<QVariantMap>> addTextDialog(QWidget* context, CanvasDelegate& canvas,
                                                              const QString& text, qint64 mtype) = 0;
    // The doodle board: PNG bytes of the drawing, or none when closed without one.
    virtual QFuture<std::optional<QByteArray>> showDoodleDialog(QWidget* context) = 0;
    // The file-open dialog of the album button.
    virtual QFuture<QStringList> pickFiles(QWidget* context) = 0;

    // Shows the connect-device dialog; completes when it has closed.
    virtual QFuture<void> connectDevice(QWidget* context) = 0;
    // Shows the engraving layer as a dialog over the session as the caller left it: a new job
    // opened, or a running or held one joined.
    virtual void openEngraveingLayer(KXProduct& product, QWidget* context) = 0;
    // Asks for the circumference of the object on the roller in whole millimetres; none when
    // dismissed.
    virtual QFuture<std::optional<int>> inputObjectSize(QWidget* context) = 0;
    // The question before an oversize import: answers true to scale it down, false to keep its
    // size; no answer adds nothing.
    virtual void askOversize(QWidget* context, std::function<void(std::optional<bool>)> answer) = 0;
    // The local materials page: the chosen material, or none.
    virtual QFuture<std::optional<ChosenMaterial>> pushLocalMaterialsPage(QWidget* context) = 0;

    // The link state of the current engraver.
    virtual DeviceConnectState connectState(KXProduct& product) = 0;
    // Sends one command to the engraver; a failure is logged, never thrown.
    virtual QFuture<void> sendCommand(KXProduct& product, CommandType type,
                                      const QList<int>& parameters = {}) = 0;

    bool isConnected(KXProduct& product) { return connectState(product) == DeviceConnectState::connected; }

    // The engraver link.
    // The product's device model; none before the design page has set one.
    virtual DeviceModel* deviceModel(KXProduct& product) = 0;
    // The one engraving session of the product: it outlives the design page.
    virtual EngraveSession& engraveSession() = 0;
};

// What an import started from the screen needs of it: the oversize question and the toast for an
// unsupported file. Once the screen is gone, an import goes on without asking.
KXCanvasProject::ImportHooks designImportHooks(DesignHost& host, QWidget* context);

// The engraver as the product's device model sees it: disconnect without a model, and a command
// that cannot be sent is logged.
DeviceConnectState productConnectState(KXProduct& product);
QFuture<void> productSendCommand(KXProduct& product, CommandType type, const QList<int>& parameters);

}  // namespace kx
