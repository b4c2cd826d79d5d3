#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <utility>

#include "device/device_enums.h"

namespace kx {

struct DovVersionBean;

// Announces changes of the engraver's live status, so screens observe it instead of polling.
class TqHelperNotifier : public QObject {
    Q_OBJECT
signals:
    // One or more of TqHelper's statics changed; observers read the ones they show.
    void statusChanged();
};

// The engraver's live status, written by the device model and read by the design screens.
// Writers go through set() so observers of notifier() hear of every change.
struct TqHelper {
    static inline DeviceState deviceState = DeviceState::DEVICE_STATE_IDLE;
    static inline DeviceMode deviceMode = DeviceMode::DEVICE_MODE_XY;
    static inline DeviceFree deviceFree = DeviceFree::DEVICE_FREE_LOCK;
    static inline std::optional<QString> deviceName;
    static inline std::optional<int> temperature;
    static inline std::optional<QString> firmwareVersion;
    static inline std::optional<bool> audioHint;
    static inline std::optional<QString> macAddress;
    static inline std::optional<bool> rs485;
    // Percentage of the current job's lines sent, 0 to 100.
    static inline int sendProgress = 0;
    // Name of the port of the last successful serial connection.
    static inline std::optional<QString> currentSerialPort;
    // The device service's last version response, copied when the device information is sent.
    static inline std::shared_ptr<const DovVersionBean> versionBean;
    // Whether the frame preview's selection may be engraved: 0 in range, 1 outside the work area,
    // 2 a stroked element in a roller mode, 3 several elements in a roller mode.
    static inline int previewRange = 0;

    static TqHelperNotifier& notifier();

    // Writes one of the statics above; observers hear of it only when the value differs.
    template <class T, class V>
    static void set(T& field, V&& value) {
        if (field == value) return;
        field = std::forward<V>(value);
        emit notifier().statusChanged();
    }

    // Back to the values of a fresh process; used where a test needs a clean slate.
    static void resetDeviceStatus();
};

}  // namespace kx
