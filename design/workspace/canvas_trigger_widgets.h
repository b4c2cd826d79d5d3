#pragma once

#include <QHBoxLayout>
#include <QWidget>
#include <memory>

namespace kx {

class CanvasDesignLayoutController;
class CanvasIconWidget;
class DesignDialogs;
class KXProduct;

// The edit button of the basics bar: shows or hides the edit views of the property panel.
class CanvasEditTriggerWidget : public QWidget {
    Q_OBJECT
public:
    explicit CanvasEditTriggerWidget(std::shared_ptr<CanvasDesignLayoutController> controller,
                                     QWidget* parent = nullptr);
    CanvasIconWidget* button() const { return button_; }
    void rebuild();

private:
    std::shared_ptr<CanvasDesignLayoutController> controller_;
    QHBoxLayout* row_;
    CanvasIconWidget* button_ = nullptr;
};

// The layer button of the basics bar: closes an open image filter, then shows or hides the layer
// panel.
class CanvasLayerTriggerWidget : public QWidget {
    Q_OBJECT
public:
    explicit CanvasLayerTriggerWidget(std::shared_ptr<CanvasDesignLayoutController> controller,
                                      QWidget* parent = nullptr);
    CanvasIconWidget* button() const { return button_; }
    void rebuild();

private:
    std::shared_ptr<CanvasDesignLayoutController> controller_;
    QHBoxLayout* row_;
    CanvasIconWidget* button_ = nullptr;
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
