#pragma once

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

namespace kx {

class CanvasDelegate;
class KXProduct;

// A built-in material as the materials page hands it back: 1 a PNG picture, 2 an SVG picture.
struct ChosenMaterial {
    int type = 0;
    QString sourcePath;
};

// Where the content panels reach screens that live elsewhere in the design workspace and the
// shell. The design workspace's own dialogs are set from the start; the shell sets the rest. An
// unset hook leaves its button without effect, so the panels work, and are tested, on their own.
struct ContentHooks {
    using CanvasDialog = std::function<void(QWidget* context, CanvasDelegate& canvasDelegate)>;

    // Sort, align, distribute and merge of the selection.
    CanvasDialog openArrangeDialog;
    CanvasDialog openAlignDialog;
    CanvasDialog openAverageDialog;
    std::function<void(QWidget* context, KXProduct& product)> openMergeDialog;
    // The text dialogs of the text row.
    CanvasDialog openTextFontsDialog;
    CanvasDialog openTextStyleDialog;
    CanvasDialog openTextAlignDialog;
    CanvasDialog openTextCurvatureDialog;

    // The doodle board: PNG bytes of the drawing, or none when closed without one. Unset, the
    // design page's own doodle page is opened.
    std::function<QFuture<std::optional<QByteArray>>(QWidget* context)> showDoodleDialog;
    // The local materials page: the chosen material, or none.
    std::function<QFuture<std::optional<ChosenMaterial>>(QWidget* context)> pushLocalMaterialsPage;
    // The question before an oversize import: answers true to scale it down, false to keep its
    // size; no answer adds nothing.
    std::function<void(QWidget* context, std::function<void(std::optional<bool>)> answer)> askOversize;
    // The file-open dialog of the album button; unset, the platform's file picker is used.
    std::function<QFuture<QStringList>(QWidget* context)> pickFiles;
    // The edit, layer and setting buttons of the canvas chrome, placed at the end of the basics bar.
    std::function<QList<QWidget*>(KXProduct& product)> chromeTriggers;

    static ContentHooks& instance();
    // The hooks the design workspace fills itself: the arrangement and text dialogs.
    static ContentHooks workspaceDefaults();
};

}  // namespace kx
