#pragma once

#include "app/shell_host.h"
#include "design/content/design_screens.h"
#include "design/host/design_host.h"

namespace kx {

// The design page's host in the application: the design's own screens, and the connect screen,
// the object-size and oversize dialogs and the materials page from here; the engraver is the
// product's device model, with the engraving session.
class AppDesignHost : public DesignScreens {
public:
    DesignHost host() { return {*this, *this, engraver_}; }

    QFuture<void> connectDevice(QWidget* context) override;
    QFuture<std::optional<int>> inputObjectSize(QWidget* context) override;
    void askOversize(QWidget* context, std::function<void(std::optional<bool>)> answer) override;
    QFuture<std::optional<ChosenMaterial>> pushLocalMaterialsPage(QWidget* context) override;

private:
    ProductEngraverLink engraver_;
};

// The real design page for a request from the home page.
QWidget* makeCreationPage(const DesignHost& host, const CreationRequest& request);

}  // namespace kx
