/*
 * Fills a table of callbacks that forward to the workspace's dialogs and keeps one shared copy of
 * it. Hooks not filled here stay empty, and calling an empty std::function throws, so callers have
 * to test those first.
 */
#include "design/content/content_hooks.h"

#include "design/editing/arrangement_dialogs.h"
#include "design/editing/merge_dialog.h"
#include "design/editing/text_property_dialogs.h"

namespace kx {

// Makes a fresh table for each call; changing the result does not touch the shared one.
ContentHooks ContentHooks::workspaceDefaults() {
    ContentHooks hooks;
    hooks.openArrangeDialog = [](QWidget* context, CanvasDelegate& canvas) {
        ArrangeDialog::open(context, canvas);
    };
    hooks.openAlignDialog = [](QWidget* context, CanvasDelegate& canvas) {
        AlignDialog::open(context, canvas);
    };
    hooks.openAverageDialog = [](QWidget* context, CanvasDelegate& canvas) {
        AverageDialog::open(context, canvas);
    };
    hooks.openMergeDialog = [](QWidget* context, KXProduct& product) { MergeDialog::open(context, product); };
    hooks.openTextFontsDialog = [](QWidget* context, CanvasDelegate& canvas) {
        TextFontsDialog::open(context, canvas);
    };
    hooks.openTextStyleDialog = [](QWidget* context, CanvasDelegate& canvas) {
        TextStyleDialog::open(context, canvas);
    };
    hooks.openTextAlignDialog = [](QWidget* context, CanvasDelegate& canvas) {
        TextAlignDialog::open(context, canvas);
    };
    hooks.openTextCurvatureDialog = [](QWidget* context, CanvasDelegate& canvas) {
        TextCurvatureDialog::open(context, canvas);
    };
    return hooks;
}

ContentHooks& ContentHooks::instance() {
    // Built once, on the first call. Callers get a reference, so a hook set through it is seen by
    // later callers too.
    static ContentHooks hooks = workspaceDefaults();
    return hooks;
}

}  // namespace kx
