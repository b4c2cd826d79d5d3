#pragma once

#include <QHBoxLayout>
#include <QWidget>
#include <memory>

namespace kx {

class CanvasDelegate;
class CanvasIconWidget;
struct CanvasListener;

// Undo and redo of the canvas, each enabled while its stack holds a step.
class CanvasUndoWidget : public QWidget {
    Q_OBJECT
public:
    explicit CanvasUndoWidget(CanvasDelegate& canvasDelegate, QWidget* parent = nullptr);
    ~CanvasUndoWidget() override;

    CanvasIconWidget* undoButton() const { return undo_; }
    CanvasIconWidget* redoButton() const { return redo_; }
    void rebuild();

private:
    CanvasDelegate& canvasDelegate_;
    std::shared_ptr<CanvasListener> canvasListener_;
    QHBoxLayout* row_;
    CanvasIconWidget* undo_ = nullptr;
    CanvasIconWidget* redo_ = nullptr;
};

// The copy button, present while something is selected.
class CanvasQuickOperationWidget : public QWidget {
    Q_OBJECT
public:
    explicit CanvasQuickOperationWidget(CanvasDelegate& canvasDelegate, QWidget* parent = nullptr);

    CanvasIconWidget* copyButton() const { return copy_; }
    void rebuild();

private:
    CanvasDelegate& canvasDelegate_;
    QHBoxLayout* row_;
    CanvasIconWidget* copy_ = nullptr;
};

// Replaces a row's buttons; the old ones go later, as one of them may be running its own tap.
void retireWidget(QWidget* widget);

}  // namespace kx
