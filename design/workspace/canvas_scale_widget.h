#pragma once

#include <QTimer>
#include <QWidget>
#include <vector>

class QLabel;
class QHBoxLayout;
class QVBoxLayout;

namespace kx {

class CanvasIconWidget;
class KXProduct;

// The zoom control at the bottom left of the design page: minus, the percentage (a tap opens the
// preset list), plus, and the drag and select modes.
class CanvasScaleWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int refreshMs = 250;
    static constexpr int showRectDelayMs = 300;
    static constexpr double step = 0.25;
    // The automatic entry's value: fit the canvas to its view.
    static constexpr double automatic = 100;

    struct Preset {
        QString text;
        double value;
    };
    // The entries of the preset list in the current language.
    static std::vector<Preset> presets();

    explicit CanvasScaleWidget(KXProduct& product, QWidget* parent = nullptr);

    double rememberedScale() const { return scale_; }
    QString text() const { return text_; }

    void refresh();
    void zoomOut();
    void zoomIn();
    void toggleScalePanel();
    void choosePreset(const Preset& preset);
    void setPanMode(bool pan);
    void rebuild();

    QWidget* presetList() const { return presetList_; }
    QLabel* label() const { return label_; }
    CanvasIconWidget* dragButton() const { return drag_; }
    CanvasIconWidget* selectButton() const { return select_; }

private:
    void setScaleText(double scale);

    KXProduct& product_;
    double scale_ = 1;
    QString text_ = QStringLiteral("100%");
    QTimer refreshTimer_;
    QWidget* presetList_ = nullptr;
    QWidget* card_ = nullptr;
    QHBoxLayout* row_ = nullptr;
    QLabel* label_ = nullptr;
    CanvasIconWidget* drag_ = nullptr;
    CanvasIconWidget* select_ = nullptr;
};

}  // namespace kx
