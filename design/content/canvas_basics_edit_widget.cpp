/*
 * Fills one row with controls that show the selection's geometry and change it through the element
 * control manager. Lengths are held in dp and converted to the canvas unit only for display and
 * entry. The row is a snapshot: its handlers keep the size, position, angle and lock state read at
 * build time and turn an entered absolute value into a factor or an offset against them. It
 * therefore has to be built again once the geometry or the selection has changed.
 */
#include "design/content/canvas_basics_edit_widget.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "canvas/core/canvas_assets.h"
#include "canvas/core/canvas_delegate.h"
#include "canvas/manager/canvas_element_control_manager.h"
#include "canvas/manager/canvas_element_manager.h"
#include "canvas/manager/element_select_component.h"
#include "design/content/content_views.h"
#include "design/content/property_values.h"
#include "design/controls/canvas_icon_widget.h"
#include "design/controls/canvas_number_input_widget.h"
#include "design/host/design_dialogs.h"
#include "design/workspace/canvas_design_layout_controller.h"
#include "ui_kit/l10n/tq_module.h"

namespace kx {

namespace {

// The lock icon over a short line, between the width and height it ties together.
QWidget* ratioLockIcon(bool locked) {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(locked ? canvasLockWidget() : canvasUnlockWidget(), 0, Qt::AlignHCenter);
    column->addWidget(horizontalLine());
    box->setFixedWidth(30);
    return box;
}

}  // namespace

CanvasBasicsEditWidget::CanvasBasicsEditWidget(CanvasDesignLayoutController& controller, QWidget* parent)
    : PropertyRowWidget(controller.canvasDelegate(), parent), dialogs_(controller.dialogs()) {
    // The first build is started here because a virtual call made in the base constructor could
    // not reach this class's build. dialogs_ is already set by now, and build hands out its
    // address.
    rebuild();
}

void CanvasBasicsEditWidget::build(QHBoxLayout* row) {
    CanvasDelegate& canvas = canvasDelegate();
    CanvasElementManager& manager = canvas.canvasElementManager();
    // The handlers below capture this reference. It names the manager's own object and not a
    // local, so it stays good after build returns, for as long as the canvas lives.
    CanvasElementControlManager& control = manager.canvasElementControlManager();
    const std::shared_ptr<ElementSelectComponent> selection = manager.elementSelectComponent();
    const ElementPtr selected = manager.selectedElement();
    const bool hasSelection = manager.isSelectedElement();
    const std::optional<QRectF> bounds = control.selectBounds();
    const IUnit& unit = canvas.axisUnit();
    // Fields format and parse with the unit that was current when the row was built.
    const IUnit* unitPtr = &unit;
    auto length = [unitPtr](double dp) { return PropertyValues::formatDp(*unitPtr, dp); };
    // Without bounds a side reads as 1, which keeps the divisions in the width and height handlers
    // away from zero. This lambda refers to the local bounds and must not leave build; length
    // holds its pointer by value and may be given to the fields.
    auto lengthOr1 = [&bounds](double (QRectF::*side)() const) { return bounds ? (*bounds.*side)() : 1.0; };
    CanvasDelegate* delegate = &canvas;
    QPointer<CanvasBasicsEditWidget> self(this);

    row->addWidget(iconButton(
        QStringLiteral("assets/svg/canvas_arrange.svg"), TQModule::sort(),
        [self, delegate, dialogs = &dialogs_] {
            if (self) dialogs->openArrangeDialog(self, *delegate);
        },
        hasSelection));
    row->addWidget(verticalSeparator());
    row->addWidget(iconButton(
        QStringLiteral("assets/svg/canvas_flip_horizontal.svg"), TQModule::horizontal(),
        [&control, selection] { control.flipElementWithScale(selection, true, false); }, hasSelection));
    row->addWidget(iconButton(
        QStringLiteral("assets/svg/canvas_flip_vertical.svg"), TQModule::vertical(),
        [&control, selection] { control.flipElementWithScale(selection, false, true); }, hasSelection));
    row->addWidget(iconButton(
        QStringLiteral("assets/svg/align_center.svg"), TQModule::center(),
        [&control, selection] { control.translateElementCenter(selection); }, hasSelection));

    const bool lockRatio = selection->isLockRatio();
    const double width = lengthOr1(&QRectF::width);
    const double height = lengthOr1(&QRectF::height);
    const double left = bounds ? bounds->left() : 0.0;
    const double top = bounds ? bounds->top() : 0.0;
    // A size field opens only if the selected element says that it supports changing that side.
    // With no selected element both stay closed.
    const bool widthEnabled = selected && selected->isElementSupportControl(ElementPainter::controlWidth);
    const bool heightEnabled = selected && selected->isElementSupportControl(ElementPainter::controlHeight);

    row->addWidget(
        numberField(FieldSpec(QStringLiteral("W"), TQModule::width(), width, length,
                              [&control, selection, unitPtr, width, lockRatio](double entered) {
                                  // The entry becomes a scale factor against the width at build
                                  // time: 50 dp changed to 100 dp gives 2. With the ratio locked
                                  // both directions get 2; unlocked, the call gets 2 and 1 and the
                                  // height stays.
                                  const double factor = PropertyValues::dpFromUnit(*unitPtr, entered) / width;
                                  control.scaleElement(selection, lockRatio, factor, lockRatio ? factor : 1);
                              })
                        .aboveZero()
                        .enabled(widthEnabled)));

    CanvasIconWidget::Config lockConfig;
    lockConfig.icon = ratioLockIcon(lockRatio);
    // The size fields captured lockRatio when they were made, so they and the icon follow the new
    // state only after the row is built again. The guard covers a row that goes away while the
    // lock state is being changed.
    lockConfig.onTap = [&control, self] {
        control.updateElementLockState();
        if (self) self->scheduleRebuild();
    };
    lockConfig.decoration = BoxDecoration{Qt::transparent, 15, QColor(), 0};
    auto* lock = new CanvasIconWidget(std::move(lockConfig));
    lock->setObjectName(QStringLiteral("ratioLock"));
    // Each build overwrites this, so ratioLockButton() gives the button of the latest build.
    ratioLock_ = lock;
    row->addWidget(lock);

    row->addWidget(numberField(FieldSpec(QStringLiteral("H"), TQModule::height(), height, length,
                                         [&control, selection, unitPtr, height, lockRatio](double entered) {
                                             // The mirror of the width: 40 dp changed to 20 dp
                                             // gives 0.5, passed as 1 and 0.5 when unlocked and as
                                             // 0.5 twice when locked.
                                             const double factor =
                                                 PropertyValues::dpFromUnit(*unitPtr, entered) / height;
                                             control.scaleElement(selection, lockRatio,
                                                                  lockRatio ? factor : 1, factor);
                                         })
                                   .aboveZero()
                                   .enabled(heightEnabled)));
    row->addWidget(numberField(FieldSpec(
        QStringLiteral("X"), TQModule::xAxis(), bounds ? left : 1.0, length,
        [&control, selection, unitPtr, left](double entered) {
            // The field holds an absolute position but translateElement takes a distance: with
            // left at 30 dp, an entry of 45 dp moves the selection by 15.
            control.translateElement(selection, PropertyValues::dpFromUnit(*unitPtr, entered) - left, 0);
        })));
    row->addWidget(numberField(FieldSpec(
        QStringLiteral("Y"), TQModule::yAxis(), bounds ? top : 1.0, length,
        [&control, selection, unitPtr, top](double entered) {
            control.translateElement(selection, 0, PropertyValues::dpFromUnit(*unitPtr, entered) - top);
        })));
    // There is no angle without a selected element that has a paint property. The field then gets
    // no value, and its handler returns at once.
    const std::optional<double> angle = selected && selected->paintProperty()
                                            ? std::optional<double>(selected->paintProperty()->angle)
                                            : std::nullopt;
    row->addWidget(numberField(FieldSpec(
                                   TQModule::rotate(), TQModule::rotate(), angle,
                                   [](double radians) { return PropertyValues::formatDegrees(radians); },
                                   [&control, selected, angle](double degrees) {
                                       if (!selected || !angle) return;
                                       // The entry is in degrees and the stored angle in radians,
                                       // and rotateElement takes the difference. From a stored
                                       // π/2, an entry of 180 turns the element by another π/2;
                                       // entering the current angle does nothing.
                                       const double delta = degrees * M_PI / 180 - *angle;
                                       if (delta != 0) control.rotateElement(selected, delta);
                                   })
                                   .withSuffix(QStringLiteral("°"))));
}

}  // namespace kx
