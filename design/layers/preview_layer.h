#pragma once

#include <QFuture>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <optional>

#include "canvas/element/element_painter.h"
#include "design/engrave/preview_math.h"
#include "device/device_enums.h"
#include "foundation/nav/timer_source.h"

class QLabel;
class QPushButton;
class QSlider;
class QVBoxLayout;

namespace kx {

class DesignDialogs;
class DesignEngraverLink;
class KXProduct;

// The right-hand panel in which the engraver traces the frame of the selection with a weak laser
// before the job starts. It shows while the layout controller's preview flag is 1.
class PreviewLayer : public QWidget {
    Q_OBJECT
public:
    static constexpr int startDelayMs = 100;
    static constexpr int refreshIntervalMs = 2000;

    // The dialogs open the engraving layer; the engraver takes the frame.
    PreviewLayer(KXProduct& product, DesignDialogs& dialogs, DesignEngraverLink& engraver,
                 QWidget* parent = nullptr, TimerSource& timers = defaultTimerSource());
    ~PreviewLayer() override;

    PreviewMode previewMode() const { return previewMode_; }
    QPushButton* nextButton() const { return next_; }
    QPushButton* exitButton() const { return exit_; }
    QSlider* intensitySlider() const { return slider_; }
    QPushButton* modeButton(PreviewMode mode) const;
    QWidget* liftControl() const { return lift_; }

    // Follows the layout's preview flag and re-traces an element moved on the canvas.
    void rebuild();
    // The selection's frame to the engraver (or a stop), after an optional select-all and save.
    void onAdjustmentChanged(bool selectAll = false, bool save = false);
    // true for next, false for exit.
    void onPressed(bool next);
    void setPreviewMode(PreviewMode mode);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void initShow();
    void stopPreview();
    void onAdjustmentRefresh();
    void onRefreshTimeout();
    void updateView();
    int flag() const;
    void setFlag(int value);
    // Saves without pictures on the save worker; done when the save is.
    QFuture<void> saveProject();
    // The selection's frame (or a stop) to the engraver, as the mode says.
    void traceFrame();
    void sendLift(int action);
    // The link is gone or the panel closed without one: the engraver no longer traces.
    void endPreviewOnDevice();

    KXProduct& product_;
    DesignDialogs& dialogs_;
    DesignEngraverLink& engraver_;
    PreviewMode previewMode_ = PreviewMode::closed;
    int showType_ = 0;
    int selectCount_ = 0;
    DeviceConnectState lastConnectState_ = DeviceConnectState::connected;
    bool selectAllOnStart_ = false;
    // A move re-traced: its change mark is cleared again once the trace touched the selection.
    bool clearMarkAfterTrace_ = false;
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
