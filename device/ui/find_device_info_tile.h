#pragma once

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <functional>

#include "device/device_mixin.h"

namespace kx {

// One device in the connect screen's list: icon, name, and a connect or disconnect button that
// follows the device's connection.
class FindDeviceInfoTile : public QWidget {
    Q_OBJECT
public:
    FindDeviceInfoTile(DeviceMixin* transport, WrapDeviceInfoPtr info, QWidget* parent = nullptr);
    ~FindDeviceInfoTile() override;

    // Deletes a key of the key-value store; filled by the application, which owns the store.
    static inline std::function<void(const QString& key)> deleteStoredKey;

    QPushButton* button() const { return button_; }
    void refresh();

private:
    void onPressed();

    QPointer<DeviceMixin> transport_;
    WrapDeviceInfoPtr info_;
    QLabel* name_ = nullptr;
    QLabel* detail_ = nullptr;
    QPushButton* button_ = nullptr;
    LiveStreamSubscription subscription_;
};

}  // namespace kx
