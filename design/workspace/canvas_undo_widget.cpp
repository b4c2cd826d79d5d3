/*
 * Shows undo, redo and copy as icon buttons of the canvas. The buttons are not updated in place:
 * each rebuild retires the old ones and makes new ones from the present state of the undo manager
 * or the selection. The undo widget rebuilds itself through a canvas listener; the copy widget has
 * none, so it has to be rebuilt from outside when the selection changes.
 */
#include "design/workspace/canvas_undo_widget.h"

#include "canvas/core/canvas_delegate.h"
#include "canvas/core/canvas_listener.h"
#include "canvas/manager/canvas_element_manager.h"
#include "canvas/manager/canvas_undo_manager.h"
#include "design/controls/canvas_icon_widget.h"
#include "ui_kit/l10n/tq_module.h"
#include "ui_kit/widget_ex/asset_svg_widget.h"

namespace kx {

namespace {

CanvasIconWidget* chromeButton(const QString& svg, const QString& tooltip, std::function<void()> onTap,
                               bool enable) {
    CanvasIconWidget::Config config;
    config.icon = loadAssetSvgWidget(svg, {}, std::nullopt, Qt::KeepAspectRatio, 20, 20);
    config.tooltip = tooltip;
    config.onTap = std::move(onTap);
    config.enable = enable;
    config.padding = QMargins(8, 8, 8, 8);
    return new CanvasIconWidget(std::move(config));
}

}  // namespace

void retireWidget(QWidget* widget) {
    if (!widget) return;
    // A hidden widget takes no room in its layout, so the new buttons stand in its place at once,
    // although the old one exists until the event loop deletes it.
    widget->hide();
    widget->deleteLater();
}

CanvasUndoWidget::CanvasUndoWidget(CanvasDelegate& canvasDelegate, QWidget* parent)
    : QWidget(parent), canvasDelegate_(canvasDelegate), row_(new QHBoxLayout(this)) {
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(0);
    canvasListener_ = std::make_shared<CanvasListener>();
    canvasListener_->onCanvasUndoChanged = [this](CanvasUndoManager*) { rebuild(); };
    canvasDelegate_.addCanvasListener(canvasListener_);
    rebuild();
}

CanvasUndoWidget::~CanvasUndoWidget() {
    // The callback holds a bare `this`, so the delegate must not keep the listener beyond the
    // widget.
    canvasDelegate_.removeCanvasListener(canvasListener_);
}

void CanvasUndoWidget::rebuild() {
    retireWidget(undo_);
    retireWidget(redo_);
    auto& undoManager = canvasDelegate_.canvasUndoManager();
    undo_ = chromeButton(
        QStringLiteral("canvas_undo.svg"), TQModule::undo(),
        [this] { canvasDelegate_.canvasUndoManager().undo(); }, undoManager.canUndo());
    redo_ = chromeButton(
        QStringLiteral("canvas_redo.svg"), TQModule::redo(),
        [this] { canvasDelegate_.canvasUndoManager().redo(); }, undoManager.canRedo());
    row_->addWidget(undo_);
    row_->addWidget(redo_);
}

CanvasQuickOperationWidget::CanvasQuickOperationWidget(CanvasDelegate& canvasDelegate, QWidget* parent)
    : QWidget(parent), canvasDelegate_(canvasDelegate), row_(new QHBoxLayout(this)) {
    row_->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

void CanvasQuickOperationWidget::rebuild() {
    retireWidget(copy_);
    // Cleared before the early return, or copyButton() would hand out the retired button while
    // nothing is selected.
    copy_ = nullptr;
    auto& elements = canvasDelegate_.canvasElementManager();
    if (!elements.selectedElement()) return;
    copy_ = chromeButton(
        QStringLiteral("canvas_copy.svg"), TQModule::copy(),
        [this] {
            // Asked again at the tap, as the selection may have changed since the button was made.
            auto& manager = canvasDelegate_.canvasElementManager();
            if (auto selected = manager.selectedElement()) manager.copyElement(selected);
        },
        true);
    row_->addWidget(copy_);
}

}  // namespace kx
