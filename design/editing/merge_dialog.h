#pragma once

#include <QFuture>
#include <QWidget>
#include <memory>

#include "design/editing/path_merge.h"

namespace kx {

class CanvasDelegate;
class DialogPageRoute;
class ElementSelectComponent;
class KXProduct;

// The bottom sheet that combines the selected paths and texts into one path element.
class MergeDialog {
public:
    // Whether the merge applies to the selection: every selected element is a path or a text.
    static bool isMergeable(CanvasDelegate& canvasDelegate);

    static QWidget* build(KXProduct& product);
    // Nothing opens with fewer than two elements selected.
    static DialogPageRoute* open(QWidget* context, KXProduct& product);

    // Replaces the selected paths and texts by their combination, as one undo step. Texts are traced
    // through the native image library first. An empty result, or a text without the library, leaves
    // the canvas as it was and tells the user. Completes when the canvas has changed (or not).
    static QFuture<void> doMerge(KXProduct& product, const std::shared_ptr<ElementSelectComponent>& selection,
                                 MergeOperation operation);
};

}  // namespace kx
