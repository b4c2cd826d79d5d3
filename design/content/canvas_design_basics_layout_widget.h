#pragma once

#include <QWidget>

namespace kx {

class DesignDialogs;
class DesignPanels;
class KXProduct;

// The bar along the bottom of the design page from which content is added: album, text,
// material, shape and doodle, then the chrome's edit, layer and setting buttons. It scrolls
// sideways when the window is too narrow for it. The chrome's buttons come from the panels, the
// add buttons open the dialogs.
class CanvasDesignBasicsLayoutWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 65;

    CanvasDesignBasicsLayoutWidget(KXProduct& product, DesignPanels& panels, DesignDialogs& dialogs,
                                   QWidget* parent = nullptr);
};

}  // namespace kx
