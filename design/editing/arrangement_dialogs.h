#pragma once

#include <QWidget>

namespace kx {

class CanvasDelegate;
class DialogPageRoute;

// The bottom sheets that line up, restack and space the canvas selection. Each choice runs one
// operation of the canvas (one undo step) and closes the sheet. The selection is taken when the
// sheet is built.

class AlignDialog {
public:
    static QWidget* build(CanvasDelegate& canvasDelegate);
    // Nothing opens with fewer than two elements selected.
    static DialogPageRoute* open(QWidget* context, CanvasDelegate& canvasDelegate);
};

class ArrangeDialog {
public:
    static QWidget* build(CanvasDelegate& canvasDelegate);
    // Nothing opens with an empty selection.
    static DialogPageRoute* open(QWidget* context, CanvasDelegate& canvasDelegate);
};

class AverageDialog {
public:
    static QWidget* build(CanvasDelegate& canvasDelegate);
    // Nothing opens with fewer than two elements selected.
    static DialogPageRoute* open(QWidget* context, CanvasDelegate& canvasDelegate);
    // Closes the sheet that holds the context.
    static void checkClose(const QWidget* context);
};

}  // namespace kx
