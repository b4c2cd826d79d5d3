#pragma once

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <optional>

#include "canvas/element/element_painter.h"
#include "device/device_enums.h"
#include "foundation/nav/timer_source.h"

class QLabel;
class QPushButton;
class QSlider;
class QVBoxLayout;

namespace kx {

class KXProduct;

namespace PreviewMode {
inline constexpr int range = 20001;
inline constexpr int centerPoint = 20002;
inline constexpr int continueAction = 20003;
inline constexpr int pause = 20004;
inline constexpr int closed = 20005;
}  // namespace PreviewMode

// The engraver's work area in millimetres.
struct PreviewWorkArea {
    double width = 100;
    double height = 100;
};

namespace PreviewMath {

PreviewWorkArea workArea(const std::optional<QString>& deviceName, DeviceMode mode);
// Logical pixels of the canvas in millimetres.
double mm(double logical);
// The whole millimetres of a length. A value a rounding step below a whole number counts as that
// number, so 50 mm stored as logical pixels and read back (49.99999999999999) stays 50.
int wholeMm(double mm);
// 0 in range, 1 outside the work area, 2 a stroked element in a roller mode, 3 several elements in
// a roller mode.
int rangeOf(const QRectF& bounds, const PreviewWorkArea& area, DeviceMode mode, const ElementList& selected);
// The five numbers of the preview command for the range frame or the centre point.
QList<int> frameParameters(int previewMode, int intensity, const QRectF& bounds, const PreviewWorkArea& area,
                           DeviceMode mode);

}  // namespace PreviewMath

// The right-hand panel in which the engraver traces the frame of the selection with a weak laser
// before the job starts. It shows while the layout controller's preview flag is 1.
class PreviewLayer : public QWidget {
    Q_OBJECT
public:
    static constexpr int startDelayMs = 100;
    static constexpr int refreshIntervalMs = 2000;

    explicit PreviewLayer(KXProduct& product, QWidget* parent = nullptr,
                          TimerSource& timers = defaultTimerSource());
    ~PreviewLayer() override;

    int previewMode() const { return previewMode_; }
    int showType() const { return showType_; }
    bool isRefreshLoopRunning() const { return refreshTimer_.isActive(); }
    QPushButton* nextButton() const { return next_; }
    QPushButton* exitButton() const { return exit_; }
    QSlider* intensitySlider() const { return slider_; }
    QPushButton* modeButton(int mode) const;
    QWidget* liftControl() const { return lift_; }

    // Follows the layout's preview flag and re-traces an element moved on the canvas.
    void rebuild();
    // The selection's frame to the engraver (or a stop), after an optional select-all and save.
    void onAdjustmentChanged(bool selectAll = false, bool save = false);
    // true for next, false for exit.
    void onPressed(bool next);
    void setPreviewMode(int mode);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void initShow();
    void onAdjustmentRefresh();
    void onRefreshTimeout();
    void updateView();
    int flag() const;
    void setFlag(int value);
    void saveProject();
    void sendLift(int action);

    KXProduct& product_;
    int previewMode_ = PreviewMode::closed;
    int showType_ = 0;
    int selectCount_ = 0;
    DeviceConnectState lastConnectState_ = DeviceConnectState::connected;
    bool selectAllOnStart_ = false;
    TimerSource& timers_;
    // One pending timer each, replaced rather than stacked, so showing the panel again never starts
    // a second refresh loop beside the first.
    TimerHandle startTimer_;
    TimerHandle refreshTimer_;

    QLabel* title_ = nullptr;
    QLabel* tips_ = nullptr;
    QLabel* temperatureLine_ = nullptr;
    QLabel* intensityLabel_ = nullptr;
    QLabel* intensityValue_ = nullptr;
    QSlider* slider_ = nullptr;
    QWidget* modes_ = nullptr;
    QPushButton* rangeButton_ = nullptr;
    QPushButton* centerButton_ = nullptr;
    QPushButton* pauseButton_ = nullptr;
    QPushButton* continueButton_ = nullptr;
    QWidget* lift_ = nullptr;
    QLabel* liftLabel_ = nullptr;
    QPushButton* next_ = nullptr;
    QPushButton* exit_ = nullptr;
};

}  // namespace kx
