#pragma once

#include <QFuture>
#include <QPointer>
#include <QWidget>

#include "device/device_enums.h"
#include "ui_kit/dialog/dialog_mixin.h"

namespace kx {

class DeviceModel;
class DialogPageRoute;
class KXProduct;
class RSwitch;

// The design page's settings sheet: inch unit and grid of the canvas, and, while an engraver is
// connected, its work sound, free mode and third axis (roller or rotator), each switched by a
// command to the engraver. It asks the engraver for its settings when it opens.
class SettingDialog : public QWidget, public DialogMixin {
    Q_OBJECT
public:
    // The follow-up waits after a command; shortened by tests.
    struct Timings {
        int followUpMs = 1000;
        int reloadMs = 2000;
    };
    static Timings& timings();

    // The tiles, for finding them by name in a test or a screenshot.
    enum class Tile { inchUnit, grid, workSound, freeMode, roller, rotator };

    explicit SettingDialog(KXProduct& product, QWidget* parent = nullptr);

    static DialogPageRoute* show(QWidget* context, KXProduct& product);

    // Sends the engraver command of the kind (0 query, 1 sound, 2 free mode, 3 roller, 4 rotator)
    // and schedules its follow-up; kind 5 reloads the engraver's state into the sheet.
    QFuture<void> onAdjustmentChanged(int kind, int value = 0);

    DeviceFree freeState() const { return freeState_; }
    // The switch of a tile, none when the tile is not shown.
    RSwitch* switchOf(Tile tile) const;

private:
    void loadDeviceState();
    void rebuild();
    void setInchUnit(bool on);
    void setGrid(bool on);
    void setWorkSound(bool on);
    void setFreeMode(bool on);
    void setThirdAxis(int kind, bool on);
    DeviceModel* deviceModel() const;
    bool isConnected() const;

    KXProduct& product_;
    bool workSound_ = false;
    DeviceFree freeState_ = DeviceFree::DEVICE_FREE_LOCK;
    DeviceMode axisMode_ = DeviceMode::DEVICE_MODE_XY;
    QWidget* tiles_ = nullptr;
    QList<std::pair<Tile, RSwitch*>> switches_;
};

}  // namespace kx
