#pragma once

#include <QHBoxLayout>
#include <QString>
#include <QWidget>
#include <memory>

namespace kx {

class CanvasDesignLayoutController;
class CanvasIconWidget;
class DesignDialogs;
class KXProduct;

// A panel button of the basics bar: selected while its panel shows, and built again whenever the
// controller changes what it shows.
class CanvasPanelTriggerWidget : public QWidget {
    Q_OBJECT
public:
    CanvasIconWidget* button() const { return button_; }
    void rebuild();

protected:
    struct Trigger {
        QString svgKey;
        QString (*text)();
        bool (*isSelected)(const CanvasDesignLayoutController& controller);
        void (*toggle)(CanvasDesignLayoutController& controller);
    };
    CanvasPanelTriggerWidget(std::shared_ptr<CanvasDesignLayoutController> controller, Trigger trigger,
                             QWidget* parent);

    std::shared_ptr<CanvasDesignLayoutController> controller_;

private:
    Trigger trigger_;
    QHBoxLayout* row_;
    CanvasIconWidget* button_ = nullptr;
};

// The edit button of the basics bar: shows or hides the edit views of the property panel.
class CanvasEditTriggerWidget : public CanvasPanelTriggerWidget {
    Q_OBJECT
public:
    explicit CanvasEditTriggerWidget(std::shared_ptr<CanvasDesignLayoutController> controller,
                                     QWidget* parent = nullptr);
};

// The layer button of the basics bar: closes an open image filter, then shows or hides the layer
// panel.
class CanvasLayerTriggerWidget : public CanvasPanelTriggerWidget {
    Q_OBJECT
public:
    explicit CanvasLayerTriggerWidget(std::shared_ptr<CanvasDesignLayoutController> controller,
                                      QWidget* parent = nullptr);
};

// The setting button of the basics bar: opens the setting dialog.
class CanvasSettingTriggerWidget : public QWidget {
    Q_OBJECT
public:
    CanvasSettingTriggerWidget(KXProduct& product, DesignDialogs& dialogs, QWidget* parent = nullptr);
    CanvasIconWidget* button() const { return button_; }

private:
    CanvasIconWidget* button_ = nullptr;
};

}  // namespace kx
