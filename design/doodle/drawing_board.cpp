/*
 * Shows the drawing held by the controller and turns mouse, wheel and button input into calls on
 * it. The view keeps only scale and pan, and maps pointer positions back to board coordinates
 * before passing them on. The board surrounds the view with action and tool buttons. Changes come
 * back through the controller's changed signal, which repaints the view and refreshes the buttons,
 * so neither has to be told directly after an edit.
 */
#include "design/doodle/drawing_board.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>
#include <typeinfo>

#include "design/doodle/drawing_controller.h"

namespace kx {

namespace {

constexpr int kIconSize = 28;
const QColor kIdleColor(0xFF666666u);
constexpr double kTopMargin = 16;

QPen iconPen(const QColor& color) {
    return QPen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Paints at twice the size for sharp icons: 56 × 56 pixels with a ratio of 2 give the painter a 28
// × 28 area, of which the tool gets the inner 20 × 20. The ratio has to be set before the painter
// is opened.
QIcon paintedIcon(const DrawingToolItem& item, const QColor& color) {
    QPixmap pixmap(kIconSize * 2, kIconSize * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    item.icon(painter, QRectF(4, 4, kIconSize - 8, kIconSize - 8), color);
    return QIcon(pixmap);
}

// Builds a test for exactly the type T. Derived types do not match, so a tool does not light up
// for another tool's subclass, and null content matches nothing.
template <class T>
std::function<bool(const DrawingContent*)> isA() {
    return [](const DrawingContent* c) { return c && typeid(*c) == typeid(T); };
}

}  // namespace

DrawingBoardView::DrawingBoardView(DrawingController* controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
    setObjectName(QStringLiteral("drawingBoardView"));
    setMouseTracking(false);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    connect(controller_, &DrawingController::changed, this, qOverload<>(&QWidget::update));
}

// Maps unturned board coordinates to the widget: centred across, a fixed margin from the top, then
// shifted by the pan. A board 320 wide at scale 1 in a view 600 wide starts at x = 140. QTransform
// applies the later call first, so points are scaled and then moved, and the pan stays in widget
// pixels at every scale.
QTransform DrawingBoardView::placement() const {
    const QSizeF board = controller_->boardSize();
    QTransform transform;
    transform.translate((width() - board.width() * scale_) / 2 + pan_.x(), kTopMargin + pan_.y());
    transform.scale(scale_, scale_);
    return transform;
}

QTransform DrawingBoardView::viewTransform() const {
    // In Qt's order the left factor acts first: the controller's board transform, then the
    // placement.
    return controller_->boardTransform() * placement();
}

// Has to invert the full transform, the controller's part included, or strokes on a turned board
// would land away from the pointer.
QPointF DrawingBoardView::toBoard(const QPointF& widgetPoint) const {
    return viewTransform().inverted().map(widgetPoint);
}

void DrawingBoardView::setScale(double scale, const QPointF& anchor) {
    const double next = std::clamp(scale, kMinScale, kMaxScale);
    // The board point under the anchor stays under it.
    const QPointF before = placement().inverted().map(anchor);
    scale_ = next;
    const QPointF after = placement().map(before);
    pan_ += anchor - after;
    update();
}

void DrawingBoardView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF board = placement().mapRect(QRectF(QPointF(), controller_->boardSize()));
    painter.setPen(QPen(QColor(0, 0, 0, 40), 1, Qt::DashLine));
    // Drawn straight on the widget and half a pixel outside the board, so the eraser cannot reach
    // the outline.
    painter.drawRect(board.adjusted(-0.5, -0.5, 0.5, 0.5));

    // The contents go through a layer of their own, so the eraser clears only what was drawn.
    const qreal ratio = devicePixelRatioF();
    // Sized in device pixels and then given the ratio, so the drawing stays sharp on high-density
    // screens while the coordinates remain those of the widget.
    QImage layer(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    QPainter layerPainter(&layer);
    // The clip is in widget coordinates and so has to be set before the transform; set afterwards,
    // the rectangle would be scaled and moved a second time.
    layerPainter.setClipRect(board);
    layerPainter.setTransform(placement());
    controller_->paintContents(layerPainter);
    layerPainter.end();
    painter.drawImage(QPointF(), layer);
}

// Left draws, right or middle pans. The two states are separate flags, so both can be active at
// once.
void DrawingBoardView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        drawing_ = true;
        controller_->startDraw(toBoard(event->position()));
    } else if (event->button() == Qt::RightButton || event->button() == Qt::MiddleButton) {
        panning_ = true;
        lastPan_ = event->position();
    }
    event->accept();
}

void DrawingBoardView::mouseMoveEvent(QMouseEvent* event) {
    // Mouse tracking is off, so moves arrive only while a button is held. The stroke point is
    // mapped before this event's pan is applied.
    if (drawing_) controller_->drawing(toBoard(event->position()));
    if (panning_) {
        // Adds only the distance since the last event, so the pan continues from where an earlier
        // drag or zoom left it.
        pan_ += event->position() - lastPan_;
        lastPan_ = event->position();
        update();
    }
}

void DrawingBoardView::mouseReleaseEvent(QMouseEvent* event) {
    // The flag pairs each endDraw with a startDraw; a left release that had no press here is
    // ignored.
    if (event->button() == Qt::LeftButton && drawing_) {
        drawing_ = false;
        controller_->endDraw();
    } else if (event->button() == Qt::RightButton || event->button() == Qt::MiddleButton) {
        panning_ = false;
    }
}

void DrawingBoardView::wheelEvent(QWheelEvent* event) {
    // A usual wheel notch reports 120, so one notch up scales by 1.1 and one down by 1/1.1, which
    // cancel out between the limits. Finer devices send fractions: 60 gives about 1.049.
    const double steps = event->angleDelta().y() / 120.0;
    setScale(scale_ * std::pow(1.1, steps), event->position());
    event->accept();
}

DrawingBoard::DrawingBoard(DrawingController* controller, QList<DrawingToolItem> tools, QWidget* parent)
    : QWidget(parent), controller_(controller), tools_(std::move(tools)) {
    setObjectName(QStringLiteral("drawingBoard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    // Connects a button directly to a controller slot and records it. refreshTools finds these
    // buttons by position, so the order of the four calls below is fixed: undo 0, redo 1, turn 2,
    // clear 3.
    const auto addAction = [&](const char* name, QStyle::StandardPixmap icon,
                               void (DrawingController::*slot)()) {
        auto* button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(name));
        button->setIcon(style()->standardIcon(icon));
        button->setIconSize(QSize(22, 22));
        button->setAutoRaise(true);
        connect(button, &QToolButton::clicked, controller_, slot);
        actions->addWidget(button);
        actionButtons_ << button;
    };
    addAction("undo", QStyle::SP_ArrowBack, &DrawingController::undo);
    addAction("redo", QStyle::SP_ArrowForward, &DrawingController::redo);
    addAction("turn", QStyle::SP_BrowserReload, &DrawingController::turn);
    addAction("clear", QStyle::SP_TrashIcon, &DrawingController::clear);
    actions->addStretch(1);
    column->addLayout(actions);

    view_ = new DrawingBoardView(controller_, this);
    column->addWidget(view_, 1);

    auto* toolRow = new QHBoxLayout;
    toolRow->addStretch(1);
    for (const DrawingToolItem& item : tools_) {
        auto* button = new QToolButton(this);
        button->setObjectName(item.name);
        button->setIconSize(QSize(kIconSize, kIconSize));
        button->setAutoRaise(true);
        button->setToolTip(item.name);
        // The factory is copied into the closure, and each click makes a new content object for
        // the controller to take over.
        connect(button, &QToolButton::clicked, this,
                [this, make = item.makeContent] { controller_->setCurrentContent(make()); });
        toolRow->addWidget(button);
        // Appended in step with tools_, because refreshTools uses one index for both lists.
        toolButtons_ << button;
    }
    toolRow->addStretch(1);
    column->addLayout(toolRow);

    // Connected only once all buttons exist, since refreshTools indexes into both button lists.
    // The direct call afterwards sets the first icons and enabled states, without waiting for a
    // change.
    connect(controller_, &DrawingController::changed, this, &DrawingBoard::refreshTools);
    refreshTools();
}

// Finds a button by its tool's name, the first one if names repeat, and returns null for an
// unknown name.
QToolButton* DrawingBoard::toolButton(const QString& name) const {
    for (QToolButton* button : toolButtons_)
        if (button->objectName() == name) return button;
    return nullptr;
}

void DrawingBoard::refreshTools() {
    for (int i = 0; i < tools_.size(); ++i) {
        // Asks each tool whether the current content is its own, so the highlight follows the
        // controller even when the content was set from elsewhere.
        const bool active = tools_[i].isActive(controller_->currentContent());
        toolButtons_[i]->setIcon(paintedIcon(tools_[i], active ? tools_[i].activeColor : kIdleColor));
        toolButtons_[i]->setProperty("active", active);
    }
    // Undo, redo and clear follow the controller's state; turn, at index 2, stays enabled.
    actionButtons_[0]->setEnabled(controller_->canUndo());
    actionButtons_[1]->setEnabled(controller_->canRedo());
    actionButtons_[3]->setEnabled(!controller_->contents().empty());
}

// The order is the order of the buttons, and DoodleDialog inserts its triangle by index, so moving
// an item here also moves the triangle's place.
QList<DrawingToolItem> DrawingBoard::defaultToolItems() {
    QList<DrawingToolItem> items;
    items << DrawingToolItem{QStringLiteral("pen"),
                             [](QPainter& p, const QRectF& r, const QColor& c) {
                                 QPainterPath path(QPointF(r.left(), r.bottom() - r.height() * 0.3));
                                 path.cubicTo(QPointF(r.left() + r.width() * 0.3, r.top()),
                                              QPointF(r.left() + r.width() * 0.6, r.bottom()),
                                              QPointF(r.right(), r.top() + r.height() * 0.3));
                                 p.strokePath(path, iconPen(c));
                             },
                             isA<SimpleLine>(), [] { return std::make_unique<SimpleLine>(); }};
    items << DrawingToolItem{QStringLiteral("line"),
                             [](QPainter& p, const QRectF& r, const QColor& c) {
                                 p.setPen(iconPen(c));
                                 p.drawLine(r.bottomLeft(), r.topRight());
                             },
                             isA<StraightLine>(), [] { return std::make_unique<StraightLine>(); }};
    items << DrawingToolItem{QStringLiteral("rectangle"),
                             [](QPainter& p, const QRectF& r, const QColor& c) {
                                 p.setPen(iconPen(c));
                                 p.drawRect(r.adjusted(1, 3, -1, -3));
                             },
                             isA<RectangleContent>(), [] { return std::make_unique<RectangleContent>(); }};
    items << DrawingToolItem{QStringLiteral("circle"),
                             [](QPainter& p, const QRectF& r, const QColor& c) {
                                 p.setPen(iconPen(c));
                                 p.drawEllipse(r.adjusted(1, 1, -1, -1));
                             },
                             isA<Circle>(), [] { return std::make_unique<Circle>(); }};
    items << DrawingToolItem{
        QStringLiteral("eraser"),
        [](QPainter& p, const QRectF& r, const QColor& c) {
            // This icon moves the origin to the centre before turning, so the body, 18 × 8.8 in a
            // 20 × 20 area, tilts about its own middle. Restoring hands the painter back
            // untransformed.
            p.save();
            p.translate(r.center());
            p.rotate(-45);
            p.setPen(iconPen(c));
            p.drawRoundedRect(
                QRectF(-r.width() * 0.45, -r.height() * 0.22, r.width() * 0.9, r.height() * 0.44), 2, 2);
            p.drawLine(QPointF(-r.width() * 0.1, -r.height() * 0.22),
                       QPointF(-r.width() * 0.1, r.height() * 0.22));
            p.restore();
        },
        isA<Eraser>(), [] { return std::make_unique<Eraser>(); }};
    return items;
}

}  // namespace kx
