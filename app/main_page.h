#pragma once

#include <QWidget>
#include <memory>

class QStackedWidget;

namespace kx {

class DeviceModel;
class DovHttpModel;
class HomePage;
class ShellHost;

// The only route of the application's navigator: makes the two process-wide view models and
// shows the home page.
class MainPage : public QWidget {
    Q_OBJECT
public:
    // The parent must already hang below the application's view-model scope.
    MainPage(ShellHost& host, QWidget* parent);

    HomePage* homePage() const { return home_; }
    const std::shared_ptr<DeviceModel>& deviceModel() const { return deviceModel_; }
    const std::shared_ptr<DovHttpModel>& dovHttpModel() const { return dovHttpModel_; }

private:
    std::shared_ptr<DeviceModel> deviceModel_;
    std::shared_ptr<DovHttpModel> dovHttpModel_;
    QStackedWidget* pages_ = nullptr;
    HomePage* home_ = nullptr;
};

}  // namespace kx
