/*
 * Shows a sheet of switches for the canvas unit and grid and, while an engraver is connected, for
 * its sound, free mode and third axis. A switch handler changes the canvas or sends a command,
 * updates the sheet's own copy of the state and builds the tiles again from it. Commands go
 * through onAdjustmentChanged(), which sends one at once and a second after a delay. On opening,
 * the sheet shows the state TqHelper already holds, then queries the engraver and reads TqHelper
 * again later.
 */
#include "design/content/setting_dialog.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "canvas/core/canvas_axis_manager.h"
#include "canvas/core/canvas_delegate.h"
#include "canvas/core/canvas_paint_manager.h"
#include "design/content/content_views.h"
#include "design/engrave/setting_commands.h"
#include "device/device_model.h"
#include "device/engraver_model.h"
#include "device/tq_helper.h"
#include "foundation/log/l.h"
#include "foundation/units/i_unit.h"
#include "project/product/kx_product.h"
#include "ui_kit/dialog/dialog_buttons.h"
#include "ui_kit/dialog/dialog_page_route.h"
#include "ui_kit/dialog/normal_dialog.h"
#include "ui_kit/dialog/show_widget_dialog.h"
#include "ui_kit/l10n/tq_module.h"
#include "ui_kit/layout/clear_layout.h"
#include "ui_kit/tile/icon_text_tile.h"
#include "ui_kit/tile/tile_mixin.h"
#include "ui_kit/widget_ex/view_helpers.h"

namespace kx {

namespace {

// Sends a command and logs a refusal; the sheet never waits for the engraver.
void send(const QPointer<DeviceModel>& model, CommandType type, const QList<int>& parameters = {}) {
    // The delayed follow-up may run after the model has been destroyed; the QPointer is null then
    // and nothing is sent.
    if (!model) return;
    model->sendCommand(type, parameters).onFailed([](const std::exception& error) {
        L::w(QStringLiteral("setting command refused: %1").arg(QString::fromUtf8(error.what())));
    });
}

}  // namespace

// One value shared by all sheets and returned by reference, so a change applies from the next
// onAdjustmentChanged() call; delays already started keep their length.
SettingDialog::Timings& SettingDialog::timings() {
    static Timings value;
    return value;
}

SettingDialog::SettingDialog(KXProduct& product, QWidget* parent) : QWidget(parent), product_(product) {
    // Must come before rebuild(), which takes the switch positions from these members.
    loadDeviceState();
    L::i(QStringLiteral("initState 设备状态s:%1, f:%2, m:%3")
             .arg(workSound_ ? QStringLiteral("true") : QStringLiteral("false"), toString(freeState_),
                  toString(axisMode_)));

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(0);
    QPointer<SettingDialog> self(this);
    auto* exit = new CancelButton(false, TQModule::exit(), [self] { closeDialogIf(self); });
    auto* exitRow = new QHBoxLayout;
    exitRow->setContentsMargins(4, 0, 4, 0);
    exitRow->addWidget(exit);
    exitRow->addStretch(1);
    column->addLayout(exitRow);
    column->addWidget(ttb());
    tiles_ = new QWidget;
    auto* tileColumn = new QVBoxLayout(tiles_);
    tileColumn->setContentsMargins(12, 0, 12, 0);
    tileColumn->setSpacing(0);
    column->addWidget(tiles_);

    placeCentredSheet(this, content, {});
    rebuild();

    // After the first frame: ask the engraver, so the switches show its present settings.
    QTimer::singleShot(0, this, [this] { onAdjustmentChanged(SettingCommands::query); });
}

DialogPageRoute* SettingDialog::show(QWidget* context, KXProduct& product) {
    return DialogExtension::showWidgetDialog(context, new SettingDialog(product));
}

// A product that throws instead of giving a model is treated as having no engraver, so callers
// need only a null check.
DeviceModel* SettingDialog::deviceModel() const {
    try {
        return &product_.deviceModel();
    } catch (const std::exception&) {
        return nullptr;
    }
}

bool SettingDialog::isConnected() const {
    const DeviceModel* model = deviceModel();
    return model && model->isConnected();
}

void SettingDialog::loadDeviceState() {
    // A sound setting that holds no value yet is shown as off.
    workSound_ = TqHelper::audioHint.value_or(false);
    freeState_ = TqHelper::deviceFree;
    axisMode_ = TqHelper::deviceMode;
}

// Gives null for a tile the current build left out, such as the roller without a connection. The
// next rebuild() replaces the controls, so look the switch up again afterwards.
RSwitch* SettingDialog::switchOf(Tile tile) const {
    for (const auto& [which, control] : switches_)
        if (which == tile) return control;
    return nullptr;
}

void SettingDialog::rebuild() {
    QLayout* layout = tiles_->layout();
    clearLayout(layout);
    // Emptied together with the layout, so switchOf() cannot return a control from the previous
    // build.
    switches_.clear();
    QPointer<SettingDialog> self(this);
    auto addTile = [&](Tile tile, const QString& text, bool on, std::function<void(bool)> change) {
        RSwitch* control = TileMixin::buildSwitchWidget(on, std::move(change));
        control->setObjectName(QStringLiteral("settingSwitch%1").arg(int(tile)));
        switches_.append({tile, control});
        // A tap on the tile itself closes the sheet; changing the setting is left to the switch.
        layout->addWidget(
            new IconTextTile({.text = text, .trailing = control, .onTap = [self] { closeDialogIf(self); }}));
    };
    CanvasDelegate& canvas = product_.canvasDelegate();
    addTile(Tile::inchUnit, TQModule::inchUnit(), canvas.axisUnit() == inchUnit,
            [this](bool on) { setInchUnit(on); });
    addTile(Tile::grid, TQModule::grid(), canvas.canvasPaintManager().axisManager().showGrid(),
            [this](bool on) { setGrid(on); });
    // The unit and grid belong to the canvas and stay available without an engraver; the tiles
    // below need a connection.
    if (!isConnected()) return;
    addTile(Tile::workSound, TQModule::workSound(), workSound_, [this](bool on) { setWorkSound(on); });
    if (!EngraverModel::isSmallEngraver()) {
        addTile(Tile::freeMode, TQModule::freeMode(), freeState_ == DeviceFree::DEVICE_FREE_FREE,
                [this](bool on) { setFreeMode(on); });
    }
    // Roller and rotator both read axisMode_, so at most one of them is on: switching on the
    // second shows the first as off after the rebuild.
    addTile(Tile::roller, TQModule::roller(), axisMode_ == DeviceMode::DEVICE_MODE_Y_ROLLER1,
            [this](bool on) { setThirdAxis(SettingCommands::roller, on); });
    addTile(Tile::rotator, TQModule::rotator(), axisMode_ == DeviceMode::DEVICE_MODE_Y_ROLLER2,
            [this](bool on) { setThirdAxis(SettingCommands::rotator, on); });
}

void SettingDialog::setInchUnit(bool on) {
    // The cast makes both branches yield an IUnit reference.
    product_.canvasDelegate().setAxisUnit(on ? static_cast<const IUnit&>(inchUnit) : mmUnit);
    rebuild();
}

void SettingDialog::setGrid(bool on) {
    product_.canvasDelegate().canvasPaintManager().axisManager().setShowGrid(on);
    product_.canvasDelegate().refresh();
    rebuild();
}

void SettingDialog::setWorkSound(bool on) {
    onAdjustmentChanged(SettingCommands::workSound, on ? 1 : 0);
    // Set without waiting for the engraver's answer; a refusal is only logged, and the value
    // stands until loadDeviceState() runs again.
    workSound_ = on;
    rebuild();
}

void SettingDialog::setFreeMode(bool on) {
    // Locking takes effect at once; only switching free mode on asks the user first.
    if (!on) {
        onAdjustmentChanged(SettingCommands::freeMode, 0);
        freeState_ = DeviceFree::DEVICE_FREE_LOCK;
        rebuild();
        return;
    }
    auto* notice = new IosNormalDialog({TQModule::freeModeDialogTitle(), TQModule::freeModeDialogContent(),
                                        TQModule::cancel(), TQModule::confirm()});
    notice->setObjectName(QStringLiteral("freeModeNotice"));
    QPointer<SettingDialog> self(this);
    DialogExtension::showWidgetDialog(this, notice, {}, [self](const QVariant& result) {
        // The sheet may have been destroyed before the notice is answered.
        if (!self) return;
        // Only the confirm button is consent; the barrier or Esc count as refusal.
        const bool confirmed = result.typeId() == QMetaType::Bool && result.toBool();
        if (confirmed) {
            self->onAdjustmentChanged(SettingCommands::freeMode, 1);
            self->freeState_ = DeviceFree::DEVICE_FREE_FREE;
        } else {
            // No command goes out on refusal. The rebuild makes the switch anew from this state,
            // so it shows off again although the user had moved it.
            self->freeState_ = DeviceFree::DEVICE_FREE_LOCK;
        }
        self->rebuild();
    });
}

void SettingDialog::setThirdAxis(int kind, bool on) {
    const bool roller = kind == SettingCommands::roller;
    // The value sent is 1 for the roller, 2 for the rotator and 0 for switching either off, which
    // matches the three axisMode_ values set below.
    onAdjustmentChanged(kind, on ? (roller ? 1 : 2) : 0);
    CanvasAxisManager& axis = product_.canvasDelegate().canvasPaintManager().axisManager();
    if (on) {
        axisMode_ = roller ? DeviceMode::DEVICE_MODE_Y_ROLLER1 : DeviceMode::DEVICE_MODE_Y_ROLLER2;
        axis.setLimitHeight(1000);
    } else {
        axisMode_ = DeviceMode::DEVICE_MODE_XY;
        // Undoes the limit of 1000 set for a third axis, going back to the engraver's own work
        // area.
        axis.setLimitHeight(EngraverModel::workAreaMm());
    }
    product_.canvasDelegate().refresh();
    rebuild();
}

// A kind without a sequence sends nothing. The returned future is already finished in each case,
// so it tells nothing about whether the engraver accepted the command.
QFuture<void> SettingDialog::onAdjustmentChanged(int kind, int value) {
    const QPointer<DeviceModel> model(deviceModel());
    const QPointer<SettingDialog> self(this);
    const Timings wait = timings();
    // The follow-ups belong to the engraver, not to the sheet: they run after it has closed.
    QObject* context =
        model ? static_cast<QObject*>(model.data()) : static_cast<QObject*>(QCoreApplication::instance());
    // Qt drops a single shot whose context object is destroyed, so the pending steps end with the
    // engraver's model.
    auto later = [context](int ms, std::function<void()> action) {
        QTimer::singleShot(ms, context, std::move(action));
    };
    // Purely local: it sends nothing and schedules nothing, which also ends the chain that a query
    // starts.
    if (kind == SettingCommands::reload) {
        loadDeviceState();
        rebuild();
        return QtFuture::makeReadyFuture();
    }
    const auto sequence = SettingCommands::sequenceOf(kind, value);
    if (!sequence) return QtFuture::makeReadyFuture();
    send(model, sequence->now.type, sequence->now.parameters);
    later(wait.followUpMs,
          [model, followUp = sequence->followUp] { send(model, followUp.type, followUp.parameters); });
    // Both delays count from this call, not from each other, so the reload follows the second
    // command only if reloadMs is longer than followUpMs.
    if (kind == SettingCommands::query) {
        later(wait.reloadMs, [self] {
            // Unlike the follow-up command, the reload touches the sheet's widgets and is skipped
            // once the sheet is gone.
            if (self) self->onAdjustmentChanged(SettingCommands::reload);
        });
    }
    return QtFuture::makeReadyFuture();
}

}  // namespace kx
