#pragma once

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "image_tools/crop/crop.h"
#include "image_tools/crop/crop_controller.h"

class QAbstractButton;
class QLabel;
class QPushButton;
class QStackedLayout;

namespace kx {

// The full screen that cuts the picture of an image element: editing, then the cut shown for
// confirmation, which hands the cut picture to the submit callback and closes the screen.
class ImageCropperScreen : public QWidget {
    Q_OBJECT
public:
    using OnSubmitted = std::function<void(const QImage&)>;
    // No bytes: only the progress indicator shows.
    ImageCropperScreen(std::optional<QByteArray> bytes, OnSubmitted onSubmitted, QWidget* parent = nullptr);

    bool isProcessing() const { return isProcessing_; }
    bool isCircle() const { return isCircle_; }
    const std::optional<QByteArray>& croppedData() const { return croppedData_; }
    Crop* crop() const { return crop_; }

    // The screen's buttons, as a tap runs them.
    void cut();
    void discard();
    void confirm();
    void setPreviewing(bool previewing);
    // Index into the shape buttons: "16 : 9", "8 : 5", "7 : 5", "4 : 3", free, circle.
    void chooseShape(int index);

signals:
    void stateChanged();

private:
    void buildEditor();
    void onCropped(const QByteArray& png);
    void onCropFailed(const QString& error);
    void refresh();

    std::optional<QByteArray> bytes_;
    OnSubmitted onSubmitted_;
    CropController controller_;
    bool isProcessing_ = false;
    std::optional<QByteArray> croppedData_;
    bool isPreviewing_ = false;
    bool isCircle_ = false;

    QStackedLayout* stack_ = nullptr;
    QWidget* progressPage_ = nullptr;
    QLabel* resultPage_ = nullptr;
    QWidget* editorPage_ = nullptr;
    QPointer<Crop> crop_;
    QPushButton* chip_ = nullptr;
    QWidget* chipBox_ = nullptr;
    QAbstractButton* scissors_ = nullptr;
    QAbstractButton* confirm_ = nullptr;
    QAbstractButton* undo_ = nullptr;
};

}  // namespace kx
