/*
 * Shows a picture and lets the user pick the part to cut out as a PNG. setSource parses the bytes
 * on a worker, and reset then fits the result to the editor and places a first crop area. Corner
 * and inside drags change cropRect_ through the calculator, while the wheel changes imageRect_ and
 * scale_. Painting and cutting both read these two rectangles, so they must stay in the same view
 * units. Calls on the controller arrive through the delegate set in the constructor, and a
 * finished cut reaches onCropped_ through the event loop.
 */
#include "image_tools/crop/crop.h"

#include <QFutureWatcher>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>

#include "foundation/log/l.h"

namespace kx {

DotControl::DotControl(QWidget* parent) : QWidget(parent) {
    setFixedSize(32, 32);
    setAttribute(Qt::WA_TranslucentBackground);
}

void DotControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(8, 8, 16, 16));
}

// A corner handle: holds the builder's view and turns drags on it into corner moves.
class CropHandle : public QWidget {
public:
    CropHandle(EdgeAlignment alignment, QWidget* view, CropEditor* editor)
        : QWidget(editor), alignment_(alignment), editor_(editor) {
        setFixedSize(int(CropEditor::kHandleSize), int(CropEditor::kHandleSize));
        // The view becomes a child of the handle and is deleted with it. setParent hides a widget,
        // hence the show below.
        view->setParent(this);
        // Presses must fall through to the handle, or a view that takes mouse events would keep
        // the drag for itself.
        view->setAttribute(Qt::WA_TransparentForMouseEvents);
        view->move(0, 0);
        view->resize(size());
        view->show();
    }

protected:
    // Global positions are needed because each drag moves the handle itself; in local coordinates
    // that movement would distort the next delta.
    void mousePressEvent(QMouseEvent* event) override { last_ = event->globalPosition(); }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!last_) return;
        const QPointF d = event->globalPosition() - *last_;
        last_ = event->globalPosition();
        editor_->dragCorner(alignment_, d.x(), d.y());
    }
    void mouseReleaseEvent(QMouseEvent*) override { last_.reset(); }

private:
    EdgeAlignment alignment_;
    CropEditor* editor_;
    std::optional<QPointF> last_;
};

CropEditor::CropEditor(QByteArray bytes, OnCropped onCropped, CropController* controller, QColor maskColor,
                       CornerDotBuilder cornerDotBuilder, QWidget* parent)
    : QWidget(parent),
      onCropped_(std::move(onCropped)),
      controller_(controller),
      maskColor_(maskColor),
      cornerDotBuilder_(std::move(cornerDotBuilder)),
      cropper_(std::make_shared<ImageImageCropper>()) {
    installDelegate();
    if (cornerDotBuilder_) {
        // The order must match the corners array in layoutHandles, since both index handles_ by
        // it.
        const EdgeAlignment corners[] = {EdgeAlignment::topLeft, EdgeAlignment::topRight,
                                         EdgeAlignment::bottomLeft, EdgeAlignment::bottomRight};
        for (int k = 0; k < 4; ++k) {
            QWidget* view = cornerDotBuilder_(kHandleSize, corners[k]);
            if (view) handles_[k] = new CropHandle(corners[k], view, this);
        }
    }
    layoutHandles();
    setSource(bytes);
}

CropEditor::~CropEditor() {
    // The delegate's lambdas capture this, so they must not outlive the editor. Passing this
    // spares a delegate that another editor has installed since.
    if (controller_) controller_->clearDelegate(this);
}

void CropEditor::installDelegate() {
    if (!controller_) return;
    controller_->setDelegate({
                                 [this](bool oval) { cut(oval); },
                                 [this](std::optional<double> ratio) {
                                     if (picture_) resizeArea(ratio);
                                 },
                                 [this](bool circle) { setCircle(circle); },
                             },
                             this);
}

void CropEditor::setSource(const QByteArray& bytes) {
    // The bytes are remembered before the parse starts, so repeating them does nothing even if
    // that parse failed.
    if (lastBytes_ && *lastBytes_ == bytes) return;
    lastBytes_ = bytes;
    const quint64 generation = ++parseGeneration_;
    parsing_ = true;
    update();
    // A watcher delivers through the event loop even when the work is already done, so the owner hears
    // of the result after it has connected; the generation drops a parse that a newer one replaced.
    auto* watcher = new QFutureWatcher<ImageDetail>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        // If setSource raises the counter to 2 while parse 1 is running, result 1 stops here and
        // parsing_ stays true for the second.
        if (generation != parseGeneration_) return;
        parsing_ = false;
        try {
            picture_ = watcher->result();
        } catch (const std::exception& error) {
            picture_.reset();
            L::e(QStringLiteral("crop parse failed: ") + QString::fromUtf8(error.what()));
            layoutHandles();
            update();
            emit parseFailed(QString::fromUtf8(error.what()));
            return;
        }
        // reset divides by the editor's height, so an editor without a size leaves the fitting to
        // resizeEvent. pictureReady is then emitted before the picture is fitted.
        if (width() > 0 && height() > 0) {
            reset();
        } else {
            resetWhenSized_ = true;
        }
        emit pictureReady();
    });
    // The future is set only after connecting, so that the finished signal cannot be missed.
    watcher->setFuture(parseImageAsync(bytes));
}

const Calculator& CropEditor::calculator() const {
    static const HorizontalCalculator horizontal;
    static const VerticalCalculator vertical;
    return verticalFit_ ? static_cast<const Calculator&>(vertical) : horizontal;
}

void CropEditor::reset() {
    const double vw = width();
    const double vh = height();
    const double r = picture_->width / picture_->height;
    // In an 800 x 400 editor a 100 x 100 picture has r = 1, below 2, and gets (200, 0, 400, 400);
    // a 1000 x 250 one has r = 4 and gets (0, 100, 800, 200). The flag must be set before
    // resizeArea, which picks its calculator by it.
    verticalFit_ = r < vw / vh;
    if (verticalFit_) {
        imageRect_ = QRectF((vw - vh * r) / 2, 0, vh * r, vh);
    } else {
        imageRect_ = QRectF(0, (vh - vw / r) / 2, vw, vw / r);
    }
    // The picture is fitted afresh, so a zoom from before would no longer describe it.
    scale_ = 1;
    resizeArea(std::nullopt);
}

// Replaces the crop area with a fresh centred one. Without a ratio it starts from 1, a square, but
// aspectRatio_ stays empty so that later corner drags are free.
void CropEditor::resizeArea(std::optional<double> ratio) {
    aspectRatio_ = ratio;
    cropRect_ =
        calculator().initialCropRect(QSizeF(width(), height()), imageRect_, ratio.value_or(1), kInitialSize);
    layoutHandles();
    update();
}

// Changes only the shape of the mask on screen and drops any ratio. The shape of the cut comes
// from the argument of cut, not from circle_.
void CropEditor::setCircle(bool circle) {
    if (!picture_) return;
    circle_ = circle;
    resizeArea(std::nullopt);
}

void CropEditor::dragCorner(EdgeAlignment corner, double dx, double dy) {
    if (!picture_) return;
    const Calculator& calc = calculator();
    switch (corner) {
        case EdgeAlignment::topLeft:
            cropRect_ = calc.moveTopLeft(cropRect_, imageRect_, dx, dy, aspectRatio_);
            break;
        case EdgeAlignment::topRight:
            cropRect_ = calc.moveTopRight(cropRect_, imageRect_, dx, dy, aspectRatio_);
            break;
        case EdgeAlignment::bottomLeft:
            cropRect_ = calc.moveBottomLeft(cropRect_, imageRect_, dx, dy, aspectRatio_);
            break;
        case EdgeAlignment::bottomRight:
            cropRect_ = calc.moveBottomRight(cropRect_, imageRect_, dx, dy, aspectRatio_);
            break;
    }
    layoutHandles();
    update();
}

void CropEditor::dragInside(double dx, double dy) {
    if (!picture_) return;
    cropRect_ = calculator().moveRect(cropRect_, imageRect_, dx, dy);
    layoutHandles();
    update();
}

void CropEditor::wheelZoom(QPointF p, int angleDeltaY) {
    if (!picture_ || angleDeltaY == 0) return;
    const double requested = angleDeltaY > 0 ? scale_ + kZoomStep : scale_ - kZoomStep;
    const double q = picture_->height / picture_->width;
    const double baseWidth = verticalFit_ ? height() / q : width();
    const double baseHeight = verticalFit_ ? height() : width() * q;
    // The picture may not become smaller than the crop area on either side. With a base of 400 x
    // 400 and an area of 200 x 200, a request of 0.45 is raised to 200 / 400 = 0.5.
    const double s = std::max({requested, cropRect_.width() / baseWidth, cropRect_.height() / baseHeight});
    if (s == scale_) return;
    const double w = baseWidth * s;
    const double h = baseHeight * s;
    const QRectF& i = imageRect_;
    // Keeps the point under the pointer in place. With left 100, width 400 and the pointer at 200,
    // a quarter of the way in, growing to 420 moves left by 20 / 4 to 95, and 95 + 105 is 200
    // again.
    double left = i.left() - (w - i.width()) * (p.x() - i.left()) / i.width();
    // Then the picture is shifted as needed to go on covering the crop area. Both limits can hold
    // together because s made w at least as wide as the area.
    left = std::max(std::min(left, cropRect_.left()), cropRect_.right() - w);
    double top = i.top() - (h - i.height()) * (p.y() - i.top()) / i.height();
    top = std::max(std::min(top, cropRect_.top()), cropRect_.bottom() - h);
    imageRect_ = QRectF(left, top, w, h);
    scale_ = s;
    update();
}

void CropEditor::cut(bool oval) {
    if (!picture_) return;
    // The mask is drawn at the plan's size so that the two agree pixel for pixel. The worker gets
    // its own copy of the picture, so a new source set meanwhile does not affect this cut.
    const CropPlan plan = planCrop({cropRect_, imageRect_, verticalFit_}, *picture_);
    L::i(QStringLiteral("withCircleShape:") + (oval ? QStringLiteral("true") : QStringLiteral("false")));
    CropMask mask = renderCropMask(plan.size, oval);
    L::i(QStringLiteral("pixeData length:") + QString::number(mask.pixels.size()));
    auto* watcher = new QFutureWatcher<QByteArray>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        QByteArray png;
        try {
            png = watcher->result();
        } catch (const std::exception& error) {
            L::e(QStringLiteral("crop failed: ") + QString::fromUtf8(error.what()));
            emit cropFailed(QString::fromUtf8(error.what()));
            return;
        }
        L::i(QStringLiteral("cropResult length:") + QString::number(png.size()));
        if (onCropped_) onCropped_(png);
    });
    watcher->setFuture(cropImageAsync(cropper_, *picture_, std::move(mask), plan));
}

void CropEditor::setMaskColor(const QColor& color) {
    maskColor_ = color;
    update();
}

void CropEditor::setHandlesShown(bool shown) {
    handlesShown_ = shown;
    layoutHandles();
}

// Centres each handle on its corner: a corner at (100, 50) puts the 32-unit handle at (84, 34). It
// must run after every change of cropRect_, picture_ or handlesShown_.
void CropEditor::layoutHandles() {
    const QPointF corners[] = {cropRect_.topLeft(), cropRect_.topRight(), cropRect_.bottomLeft(),
                               cropRect_.bottomRight()};
    for (int k = 0; k < 4; ++k) {
        if (!handles_[k]) continue;
        handles_[k]->setVisible(handlesShown_ && picture_.has_value() && !parsing_);
        handles_[k]->move((corners[k] - QPointF(kHandleSize / 2, kHandleSize / 2)).toPoint());
    }
}

void CropEditor::paintEvent(QPaintEvent*) {
    if (parsing_ || !picture_) return;
    QPainter painter(this);
    painter.setClipRect(rect());
    painter.fillRect(rect(), Qt::white);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(imageRect_, picture_->image());

    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath mask;
    // The crop area lies inside both shapes, so the odd-even rule counts it twice and leaves it
    // unpainted, while the surroundings get the mask colour.
    mask.setFillRule(Qt::OddEvenFill);
    mask.addRect(QRectF(rect()));
    if (circle_) {
        mask.addEllipse(cropRect_);
    } else {
        mask.addRect(cropRect_);
    }
    painter.fillPath(mask, maskColor_);
}

// Only a fit that was put off for lack of a size happens here; other resizes keep the picture and
// the user's crop area as they are.
void CropEditor::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (resetWhenSized_ && picture_ && width() > 0 && height() > 0) {
        resetWhenSized_ = false;
        reset();
    }
}

void CropEditor::mousePressEvent(QMouseEvent* event) {
    if (picture_ && cropRect_.contains(event->position())) insideDrag_ = event->position();
}

void CropEditor::mouseMoveEvent(QMouseEvent* event) {
    if (!insideDrag_) return;
    const QPointF d = event->position() - *insideDrag_;
    insideDrag_ = event->position();
    dragInside(d.x(), d.y());
}

void CropEditor::mouseReleaseEvent(QMouseEvent*) {
    insideDrag_.reset();
}

void CropEditor::wheelEvent(QWheelEvent* event) {
    wheelZoom(event->position(), event->angleDelta().y());
    event->accept();
}

Crop::Crop(QByteArray bytes, OnCropped onCropped, CropController* controller, std::optional<QColor> maskColor,
           CornerDotBuilder cornerDotBuilder, QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    editor_ = new CropEditor(std::move(bytes), std::move(onCropped), controller,
                             maskColor.value_or(QColor(0, 0, 0, 100)), std::move(cornerDotBuilder), this);
    layout->addWidget(editor_);
}

}  // namespace kx
