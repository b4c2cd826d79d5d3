/*
 * Assembles the drawing page and carries its picture back to the caller. The controller holds the
 * drawing and the board edits it; the check mark asks the controller for the bytes, which arrive
 * later and complete the dialog's route. openDoodleDialog turns that route's result into an
 * optional, so leaving by the back arrow and having no picture look the same to the caller.
 */
#include "design/doodle/doodle_dialog.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "design/doodle/drawing_board.h"
#include "design/doodle/drawing_controller.h"
#include "design/doodle/triangle.h"
#include "foundation/config/overlays.h"
#include "ui_kit/dialog/dialog_buttons.h"
#include "ui_kit/dialog/dialog_mixin.h"
#include "ui_kit/dialog/dialog_page_route.h"
#include "ui_kit/dialog/show_widget_dialog.h"
#include "ui_kit/l10n/tq_module.h"

namespace kx {

namespace {

// Describes the extra tool in the same form as the board's own: an icon painter, a test for the
// active state and a factory for new content.
DrawingToolItem triangleTool() {
    DrawingToolItem item;
    item.name = QStringLiteral("triangle");
    item.icon = [](QPainter& p, const QRectF& r, const QColor& c) {
        // The insets keep the 2.5 wide stroke within the icon. In the board's 20 × 20 icon area
        // starting at (4, 4) the tip is at (14, 5) and the base runs from (5, 22) to (23, 22).
        QPainterPath path(QPointF(r.center().x(), r.top() + 1));
        path.lineTo(QPointF(r.left() + 1, r.bottom() - 2));
        path.lineTo(QPointF(r.right() - 1, r.bottom() - 2));
        path.closeSubpath();
        p.strokePath(path, QPen(c, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    };
    // Compares the exact type, so content of a class derived from Triangle would not light this
    // tool. The null test comes first because typeid on a dereferenced null pointer throws.
    item.isActive = [](const DrawingContent* c) { return c && typeid(*c) == typeid(Triangle); };
    item.makeContent = [] { return std::make_unique<Triangle>(); };
    item.activeColor = Qt::blue;
    return item;
}

}  // namespace

DoodleDialog::DoodleDialog(QWidget* parent) : QWidget(parent), controller_(new DrawingController(this)) {
    setObjectName(QStringLiteral("doodleDialog"));
    // Colour and board size are set before the board exists, since its view reads the size from
    // the controller whenever it places or paints the drawing.
    controller_->setColor(QColor(kPenColor));
    controller_->setBoardSize(QSizeF(320, 320));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 4, 8, 4);
    auto* back = new QToolButton(this);
    back->setObjectName(QStringLiteral("back"));
    back->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    back->setAutoRaise(true);
    // Closes without handing over bytes, which openDoodleDialog reports as no result.
    connect(back, &QToolButton::clicked, this, [this] { DialogMixin::closeDialogIf(this); });
    bar->addWidget(back);
    auto* title = new QLabel(TQModule::doodle(), this);
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold;"));
    bar->addWidget(title, 1);
    auto* confirm = new QToolButton(this);
    confirm->setObjectName(QStringLiteral("confirm"));
    confirm->setIcon(QIcon(kitIcon(QStringLiteral("check"), KitColors::accent, 24, 2)));
    confirm->setIconSize(QSize(24, 24));
    confirm->setAutoRaise(true);
    connect(confirm, &QToolButton::clicked, this, &DoodleDialog::getImageData);
    bar->addWidget(confirm);
    column->addLayout(bar);

    QList<DrawingToolItem> tools = DrawingBoard::defaultToolItems();
    // The default tools are pen, line, rectangle, circle and eraser, so index 3 puts the triangle
    // between rectangle and circle. The list must hold at least three items for this insert to be
    // valid.
    tools.insert(3, triangleTool());
    board_ = new DrawingBoard(controller_, tools, this);
    column->addWidget(board_, 1);
}

void DoodleDialog::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), Qt::white);
}

void DoodleDialog::getImageData() {
    // The dialog may close before the picture is ready; the application, which outlives the
    // future, takes the answer and finds the dialog through a guard.
    QPointer<DoodleDialog> self(this);
    controller_->getImageData().then(QCoreApplication::instance(),
                                     [self](const std::optional<QByteArray>& bytes) {
                                         if (!self) return;
                                         DialogPageRoute* route = DialogPageRoute::of(self);
                                         // A second click on the check mark can leave two answers
                                         // under way. Only the first may complete the route; later
                                         // ones, or one arriving after the page was hidden, are
                                         // dropped.
                                         if (!self->isVisible() || (route && route->isCompleted())) return;
                                         // Without a picture the page stays open, so the drawing
                                         // is kept and the user can try again.
                                         if (!bytes) {
                                             toastBlur(TQModule::doodleImageErrorTips());
                                             emit self->messageShown(TQModule::doodleImageErrorTips());
                                             return;
                                         }
                                         // The bytes travel as the route's result and come out in
                                         // the callback given to showWidgetDialog.
                                         if (route) route->complete(*bytes);
                                     });
}

void openDoodleDialog(QWidget* context, std::function<void(std::optional<QByteArray>)> onResult) {
    DialogExtension::DialogOptions options;
    options.barrierDismissible = false;
    DialogExtension::showWidgetDialog(context, new DoodleDialog, options,
                                      [onResult = std::move(onResult)](const QVariant& result) {
                                          if (!onResult) return;
                                          // The type is tested, not the content, so an empty byte
                                          // array still counts as a result. Anything else,
                                          // including the invalid variant, becomes none.
                                          if (result.typeId() == QMetaType::QByteArray) {
                                              onResult(result.toByteArray());
                                          } else {
                                              onResult(std::nullopt);
                                          }
                                      });
}

}  // namespace kx
