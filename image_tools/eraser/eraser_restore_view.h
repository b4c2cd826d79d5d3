#pragma once

#include <QImage>
#include <QList>
#include <QPointer>
#include <QTransform>
#include <QWidget>
#include <functional>
#include <optional>

#include "image_tools/eraser/erase_restore_ops.h"

namespace kx {

// working: the picture being edited; reference: the picture as given (its size is the editor's);
// background: drawn behind.
struct EraseRestoreModel {
    QImage image;
    QImage referenceImage;
    QImage backgroundImage;
};

// The editing state: brush width (also the wand's tolerance), the change records and the live stroke.
struct EraseRestoreDataProvider {
    EditType editType = EditType::erase;
    int strokeWidth = 20;
    QList<EraseRestoreLinePath> undoList;
    QList<EraseRestoreLinePath> redoList;
    EraseRestoreLinePath currentStroke;
};

class EraserRestoreView;

// The owning screen's handle on an editor; every operation throws RInvalidException with
// "eraseRestoreViewState is empty" while no editor is attached.
class EraseRestoreController {
public:
    void attach(EraserRestoreView* view) { view_ = view; }

    void nextStep();
    void previousStep();
    void switchEditType(EditType type);
    void updateStrokeWidth(int width);

private:
    EraserRestoreView& view() const;

    QPointer<EraserRestoreView> view_;
};

// (list not empty, list length).
using EraseRestoreStepCallback = std::function<void(bool notEmpty, int length)>;

// Shows the working picture over the background and clears pixels with a round brush or a magic
// wand; every edit can be undone and redone. Runs entirely on the UI thread, one edit at a time.
class EraserRestoreView : public QWidget {
    Q_OBJECT
public:
    EraserRestoreView(EraseRestoreModel model, EraseRestoreController* controller,
                      EraseRestoreStepCallback undoCallback, EraseRestoreStepCallback redoCallback,
                      QWidget* parent = nullptr);

    const EraseRestoreModel& model() const { return model_; }
    const EraseRestoreDataProvider& data() const { return data_; }
    EditType editType() const { return mode_; }

    void switchEditType(EditType type) { mode_ = type; }
    void updateStrokeWidth(int width) { data_.strokeWidth = width; }

    // The gestures, in picture pixels.
    void startEdit(QPointF p);
    void updateEdit(QPointF p);
    void endEdit();
    void wandEdit(QPointF p);
    void previousStep();
    void nextStep();

    // Picture pixels to this widget's coordinates: the picture fitted whole and centred.
    QTransform pictureTransform() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPointF toPicture(QPointF widgetPos) const;
    QByteArray workingPixels() const;
    void setWorking(const QByteArray& pixels);
    void report();

    EraseRestoreModel model_;
    EraseRestoreStepCallback undoCallback_;
    EraseRestoreStepCallback redoCallback_;
    EraseRestoreDataProvider data_;
    EditType mode_ = EditType::erase;

    std::optional<QPointF> pressPos_;
    bool dragging_ = false;
};

}  // namespace kx
