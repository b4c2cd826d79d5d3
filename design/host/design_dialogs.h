#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>

#include "project/io/kx_canvas_project.h"

class QWidget;

namespace kx {

class CanvasDelegate;
class DesignEngraverLink;
class KXProduct;

// A built-in material as the materials page hands it back: 1 a PNG picture, 2 an SVG picture.
struct ChosenMaterial {
    int type = 0;
    QString sourcePath;
};

// The dialogs and pages the design screens open: the design's own (arrangement, text, setting,
// add-text, doodle, the album's picker, the engraving layer) and those of the application (connect
// screen, object size, oversize question, materials page). Every function is pure, so a host that
// forgets one does not compile.
class DesignDialogs {
public:
    virtual ~DesignDialogs() = default;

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
    // Shows the engraving layer as a dialog over the engraver's session as the caller left it: a new
    // job opened, or a running or held one joined.
    virtual void openEngraveingLayer(KXProduct& product, QWidget* context, DesignEngraverLink& engraver) = 0;
    // Asks for the circumference of the object on the roller in whole millimetres; none when
    // dismissed.
    virtual QFuture<std::optional<int>> inputObjectSize(QWidget* context) = 0;
    // The question before an oversize import: answers true to scale it down, false to keep its
    // size; no answer adds nothing.
    virtual void askOversize(QWidget* context, std::function<void(std::optional<bool>)> answer) = 0;
    // The local materials page: the chosen material, or none.
    virtual QFuture<std::optional<ChosenMaterial>> pushLocalMaterialsPage(QWidget* context) = 0;
};

// What an import started from the screen needs of it: the oversize question and the toast for an
// unsupported file. Once the screen is gone, an import goes on without asking.
KXCanvasProject::ImportHooks designImportHooks(DesignDialogs& dialogs, QWidget* context);

// The screen that starts an import waits for no answer: an import that fails (a damaged archive, an
// unreadable file) hands its error to the handler of uncaught errors ("error.log"); nothing shows.
QFuture<void> reportImportFailure(QFuture<void> import);

}  // namespace kx
