#pragma once

#include <QByteArray>
#include <QColor>
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "image_tools/crop/crop_calculator.h"
#include "image_tools/crop/crop_computation.h"
#include "image_tools/crop/crop_controller.h"
#include "image_tools/crop/image_detail.h"

namespace kx {

enum class EdgeAlignment { topLeft, topRight, bottomLeft, bottomRight };

// Given the handle size and its corner, the view drawn in a handle; nullptr leaves no grabbable handle.
using CornerDotBuilder = std::function<QWidget*(double size, EdgeAlignment alignment)>;
using OnCropped = std::function<void(const QByteArray& png)>;

// The handle view of the crop screen: a white dot 16 across in a transparent 32 x 32 box.
class DotControl : public QWidget {
public:
    explicit DotControl(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class CropHandle;

// The editor proper: picture, mask, crop area and handles, all in its own view units.
class CropEditor : public QWidget {
    Q_OBJECT
public:
    static constexpr double kInitialSize = 0.5;
    static constexpr double kHandleSize = 32;
    static constexpr double kZoomStep = 0.05;

    CropEditor(QByteArray bytes, OnCropped onCropped, CropController* controller, QColor maskColor,
               CornerDotBuilder cornerDotBuilder, QWidget* parent = nullptr);
    ~CropEditor() override;

    // New bytes start a new parse; the same ones never parse again.
    void setSource(const QByteArray& bytes);

    bool isParsing() const { return parsing_; }
    bool hasPicture() const { return picture_.has_value(); }
    const std::optional<ImageDetail>& picture() const { return picture_; }
    QRectF imageRect() const { return imageRect_; }
    QRectF cropRect() const { return cropRect_; }
    double scale() const { return scale_; }
    bool isVerticalFit() const { return verticalFit_; }
    bool isCircle() const { return circle_; }
    std::optional<double> aspectRatio() const { return aspectRatio_; }

    // The gestures, in view units; ignored until a picture is parsed.
    void dragCorner(EdgeAlignment corner, double dx, double dy);
    void dragInside(double dx, double dy);
    // Scroll delta as the wheel reports it: positive (away from the user) zooms in.
    void wheelZoom(QPointF pointer, int angleDeltaY);

    // An owner that previews the cut changes the mask and hides the corner handles without a new
    // editor, so the crop area stays where the user put it.
    void setMaskColor(const QColor& color);
    void setHandlesShown(bool shown);

signals:
    void pictureReady();
    void parseFailed(const QString& error);
    void cropFailed(const QString& error);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void installDelegate();
    void reset();
    void resizeArea(std::optional<double> ratio);
    void setCircle(bool circle);
    void cut(bool oval);
    const Calculator& calculator() const;
    void layoutHandles();

    OnCropped onCropped_;
    CropController* controller_;
    QColor maskColor_;
    CornerDotBuilder cornerDotBuilder_;
    std::array<CropHandle*, 4> handles_{};
    bool handlesShown_ = true;

    std::optional<QByteArray> lastBytes_;
    quint64 parseGeneration_ = 0;
    bool parsing_ = false;
    bool resetWhenSized_ = false;
    std::optional<ImageDetail> picture_;

    QRectF imageRect_;
    QRectF cropRect_;
    std::optional<double> aspectRatio_;
    bool circle_ = false;
    bool verticalFit_ = false;
    double scale_ = 1;

    std::optional<QPointF> insideDrag_;
    std::shared_ptr<const ImageCropper> cropper_;
};

// The crop editor filling the space its parent gives it.
class Crop : public QWidget {
    Q_OBJECT
public:
    // No mask colour: black with alpha 100.
    Crop(QByteArray bytes, OnCropped onCropped, CropController* controller,
         std::optional<QColor> maskColor = std::nullopt, CornerDotBuilder cornerDotBuilder = {},
         QWidget* parent = nullptr);

    CropEditor* editor() const { return editor_; }

private:
    CropEditor* editor_;
};

}  // namespace kx
