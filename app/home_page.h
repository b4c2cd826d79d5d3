#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "app/shell_host.h"
#include "device/device_enums.h"
#include "device/wrap_device_info.h"
#include "foundation/stream/live_stream_controller.h"

class QLabel;

namespace kx {

class DeviceModel;
class DovHttpModel;

// The first screen: the device card with the connect and settings entries, and the three ways
// into the design page.
class HomePage : public QWidget {
    Q_OBJECT
public:
    enum class LifecycleEvent { visible, invisible, active, inactive };

    // The parent must already hang below the application's view-model scope; the host outlives
    // the page.
    HomePage(ShellHost& host, QWidget* parent);
    ~HomePage() override;

    // The toast the page shows; tests listen here.
    static std::function<void(const QString& text)>& toastHook();

    // Follows the page's visibility (from its page view) and the dialogs over its window, and
    // tells onLifecycle of each change.
    void onPageVisibility(bool visible);
    void onLifecycle(LifecycleEvent event);

    QWidget* avatarButton() const { return avatar_; }
    QWidget* labelButton() const { return labelBox_; }
    QWidget* settingsButton() const { return settings_; }
    QWidget* creationTile() const { return creation_; }
    QWidget* albumTile() const { return album_; }
    QWidget* materialTile() const { return material_; }
    QString deviceLabelText() const;

    // Opens the design page on the application's navigator.
    void openCreation(const CreationRequest& request);

protected:
    void changeEvent(QEvent* event) override;

private:
    void refreshHeader();
    void retranslate();
    void openConnectDialog();
    void openSettingsDialog();
    void openAlbum();
    void openMaterials();
    void listenToDialogs();
    void updateActive();
    void subscribeDeviceState();
    void onSerialState(const WrapDeviceInfoList& list);

    ShellHost& host_;
    std::shared_ptr<DeviceModel> deviceModel_;
    std::shared_ptr<DovHttpModel> dovHttpModel_;
    DeviceConnectState lastSerialState_ = DeviceConnectState::connected;
    LiveStreamSubscription deviceStateSubscription_;
    bool pageVisible_ = false;
    bool active_ = false;
    bool dialogsWatched_ = false;

    QLabel* title_ = nullptr;
    QWidget* avatar_ = nullptr;
    QLabel* label_ = nullptr;
    QWidget* labelBox_ = nullptr;
    QWidget* settings_ = nullptr;
    QWidget* creation_ = nullptr;
    QWidget* album_ = nullptr;
    QWidget* material_ = nullptr;
    QLabel* creationTitle_ = nullptr;
    QLabel* albumTitle_ = nullptr;
    QLabel* materialTitle_ = nullptr;
};

}  // namespace kx
