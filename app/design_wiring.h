#pragma once

#include "app/shell_host.h"
#include "design/content/design_screens.h"

namespace kx {

// The design page's host in the application: the design's own screens, and the connect screen,
// the object-size and oversize dialogs and the materials page from here.
class AppDesignHost : public DesignScreens {
public:
    QFuture<void> connectDevice(QWidget* context) override;
    QFuture<std::optional<int>> inputObjectSize(QWidget* context) override;
    void askOversize(QWidget* context, std::function<void(std::optional<bool>)> answer) override;
    QFuture<std::optional<ChosenMaterial>> pushLocalMaterialsPage(QWidget* context) override;
};

// The real design page for a request from the home page.
QWidget* makeCreationPage(DesignHost& host, const CreationRequest& request);

}  // namespace kx
