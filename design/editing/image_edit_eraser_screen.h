#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "image_tools/eraser/eraser_restore_view.h"

class QAbstractButton;
class QPushButton;

namespace kx {

class LabelNumberSliderTile;
class RSwitch;

// The full screen that erases parts of an image element's picture with a brush or a magic wand;
// its own undo and redo live only as long as the screen, the element gets the final picture.
class ImageEditEraserScreen : public QWidget {
    Q_OBJECT
public:
    using OnSubmitted = std::function<void(const QImage&)>;
    ImageEditEraserScreen(const QImage& picture, OnSubmitted onSubmitted, QWidget* parent = nullptr);

    EraserRestoreView* editor() const { return view_; }
    int strokeWidth() const { return strokeWidth_; }
    int undoCount() const { return undoCount_; }
    int redoCount() const { return redoCount_; }
    bool canUndo() const { return canUndo_; }
    bool canRedo() const { return canRedo_; }
    QPushButton* undoButton() const { return undoButton_; }
    QPushButton* redoButton() const { return redoButton_; }

    void setMagicWand(bool on);
    void setStrokeWidth(int width);
    void confirm();

private:
    void refresh();

    OnSubmitted onSubmitted_;
    EraseRestoreController controller_;
    QPointer<EraserRestoreView> view_;
    int strokeWidth_ = 20;
    bool magicWand_ = false;
    bool canUndo_ = false;
    bool canRedo_ = false;
    int undoCount_ = 0;
    int redoCount_ = 0;

    LabelNumberSliderTile* strokeTile_ = nullptr;
    RSwitch* wandSwitch_ = nullptr;
    QPushButton* undoButton_ = nullptr;
    QPushButton* redoButton_ = nullptr;
};

}  // namespace kx
