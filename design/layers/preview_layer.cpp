/*
 * Lets the engraver trace the outline of the selection before a job, and leads on to the engraving
 * panel. The layout controller's flag opens and closes the panel: rebuild compares it with the
 * last value seen and starts or ends the preview. previewMode_ is the state the rest follows.
 * Changes of selection, brightness or mode go through onAdjustmentChanged, which may save the
 * project first, to traceFrame, which checks the work area and sends the command that fits the
 * mode. A one-shot timer that sets itself again polls the engraver and notices lost links, until
 * the mode becomes closed.
 */
#include "design/layers/preview_layer.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

#include "canvas/core/canvas_delegate.h"
#include "canvas/manager/canvas_element_control_manager.h"
#include "canvas/manager/canvas_element_manager.h"
#include "design/engrave/engrave_session.h"
#include "design/engrave/job_gcode_assembler.h"
#include "design/host/design_dialogs.h"
#include "design/host/design_engraver_link.h"
#include "device/device_model.h"
#include "device/engraver_model.h"
#include "device/tq_helper.h"
#include "foundation/log/l.h"
#include "foundation/store/qvs_ex.h"
#include "foundation/time/time_ex.h"
#include "foundation/units/i_unit.h"
#include "project/element/kx_element_mixin.h"
#include "project/io/canvas_folder_project.h"
#include "project/product/kx_product.h"
#include "project/product/tq_canvas_keys.h"
#include "ui_kit/l10n/tq_module.h"

namespace kx {

namespace {

constexpr int kLongPressMs = 500;

QString rectText(const QRectF& r) {
    return QStringLiteral("Rect(%1, %2, %3, %4)").arg(r.left()).arg(r.top()).arg(r.right()).arg(r.bottom());
}

}  // namespace

PreviewLayer::PreviewLayer(KXProduct& product, DesignDialogs& dialogs, DesignEngraverLink& engraver,
                           QWidget* parent, TimerSource& timers)
    : QWidget(parent), product_(product), dialogs_(dialogs), engraver_(engraver), timers_(timers) {
    // The panel paints its own background in paintEvent, with two rounded corners, so the style
    // sheet must not fill the whole rectangle.
    setAttribute(Qt::WA_StyledBackground, false);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(12);

    auto* titleRow = new QHBoxLayout();
    exit_ = new QPushButton(this);
    exit_->setObjectName(QStringLiteral("previewExit"));
    exit_->setFlat(true);
    connect(exit_, &QPushButton::clicked, this, [this] { onPressed(false); });
    title_ = new QLabel(this);
    QFont bold = title_->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    title_->setFont(bold);
    title_->setAlignment(Qt::AlignCenter);
    titleRow->addWidget(exit_);
    titleRow->addWidget(title_, 1);
    titleRow->addSpacing(exit_->sizeHint().width());
    column->addLayout(titleRow);

    tips_ = new QLabel(this);
    tips_->setStyleSheet(QStringLiteral("color: #E53935;"));
    tips_->setWordWrap(true);
    tips_->setAlignment(Qt::AlignCenter);
    column->addWidget(tips_);
    temperatureLine_ = new QLabel(this);
    temperatureLine_->setAlignment(Qt::AlignCenter);
    column->addWidget(temperatureLine_);

    auto* intensityRow = new QHBoxLayout();
    intensityLabel_ = new QLabel(this);
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setRange(0, 100);
    // Set before valueChanged is connected, so restoring the stored brightness neither writes it
    // back nor sends a command.
    slider_->setValue(tqCanvasKeys.previewBrightness());
    intensityValue_ = new QLabel(QString::number(slider_->value()), this);
    intensityValue_->setMinimumWidth(32);
    connect(slider_, &QSlider::valueChanged, this, [this](int value) {
        intensityValue_->setText(QString::number(value));
        // Stored before the adjustment, because traceFrame takes the intensity from the store and
        // not from the slider.
        QvsStringEx::qvsPut(QString::fromUtf8(TqCanvasKeys::kPreviewBrightness), value);
        onAdjustmentChanged();
    });
    intensityRow->addWidget(intensityLabel_);
    intensityRow->addWidget(slider_, 1);
    intensityRow->addWidget(intensityValue_);
    column->addLayout(intensityRow);

    modes_ = new QWidget(this);
    auto* modeRow = new QHBoxLayout(modes_);
    modeRow->setContentsMargins(0, 0, 0, 0);
    auto modeButton = [this, modeRow](PreviewMode mode) {
        auto* button = new QPushButton(modes_);
        button->setCheckable(true);
        connect(button, &QPushButton::clicked, this, [this, mode] {
            setPreviewMode(mode);
            onAdjustmentChanged();
            // A click toggles a checkable button by itself. updateView sets the checks again from
            // previewMode_, so pressing the active mode a second time leaves it checked.
            updateView();
        });
        modeRow->addWidget(button);
        return button;
    };
    rangeButton_ = modeButton(PreviewMode::range);
    centerButton_ = modeButton(PreviewMode::centerPoint);
    pauseButton_ = modeButton(PreviewMode::pause);
    continueButton_ = modeButton(PreviewMode::continueAction);
    column->addWidget(modes_);

    lift_ = new QWidget(this);
    auto* liftRow = new QHBoxLayout(lift_);
    liftRow->setContentsMargins(0, 0, 0, 0);
    liftLabel_ = new QLabel(lift_);
    liftRow->addWidget(liftLabel_);
    // Up and down move step by step on a press and run on while held; stop ends either.
    auto liftButton = [this, liftRow](const QString& glyph, int press, std::optional<int> longPress) {
        auto* button = new QPushButton(glyph, lift_);
        auto* hold = new QTimer(button);
        hold->setSingleShot(true);
        hold->setInterval(kLongPressMs);
        // Tells the release whether the long press has already acted. It is shared by the three
        // callbacks and must outlive the call that builds the button.
        auto held = std::make_shared<bool>(false);
        connect(button, &QPushButton::pressed, button, [hold, held] {
            *held = false;
            hold->start();
        });
        // A button without a long action has nothing on the timeout, so held stays false and its
        // press action goes out on release, however long it was held.
        if (longPress) {
            connect(hold, &QTimer::timeout, this, [this, held, action = *longPress] {
                *held = true;
                sendLift(action);
            });
        }
        connect(button, &QPushButton::released, this, [this, hold, held, press] {
            // Stopping the timer keeps a short press from turning into a long one after release.
            // Up released after 200 ms sends 0; held for 800 ms it sends 1 at the 500 ms mark and
            // nothing on release.
            hold->stop();
            if (!*held) sendLift(press);
        });
        liftRow->addWidget(button);
    };
    liftButton(QStringLiteral("▲"), 0, 1);
    liftButton(QStringLiteral("■"), 4, std::nullopt);
    liftButton(QStringLiteral("▼"), 2, 3);
    column->addWidget(lift_);

    column->addStretch(1);
    next_ = new QPushButton(this);
    next_->setObjectName(QStringLiteral("previewNext"));
    next_->setMinimumHeight(40);
    connect(next_, &QPushButton::clicked, this, [this] { onPressed(true); });
    column->addWidget(next_);

    // The panel shows the engraver's temperature, model, axis mode and lift as they are reported.
    for (auto changed : {&TqHelperNotifier::temperatureChanged, &TqHelperNotifier::deviceNameChanged,
                         &TqHelperNotifier::deviceModeChanged, &TqHelperNotifier::rs485Changed,
                         &TqHelperNotifier::previewRangeChanged}) {
        connect(&TqHelper::notifier(), changed, this, [this] {
            // A hidden panel skips the update; rebuild ends in updateView and brings it up to date
            // when it is shown.
            if (isVisible()) updateView();
        });
    }
    updateView();
}

// The timers come from a source outside the panel, so they are cancelled here; their callbacks
// also guard the panel.
PreviewLayer::~PreviewLayer() {
    startTimer_.cancel();
    refreshTimer_.cancel();
}

// closed has no button and gives null, which a caller must allow for.
QPushButton* PreviewLayer::modeButton(PreviewMode mode) const {
    switch (mode) {
        case PreviewMode::range:
            return rangeButton_;
        case PreviewMode::centerPoint:
            return centerButton_;
        case PreviewMode::pause:
            return pauseButton_;
        case PreviewMode::continueAction:
            return continueButton_;
        default:
            return nullptr;
    }
}

// If the layout controller cannot be reached and throws, the panel counts as not shown.
int PreviewLayer::flag() const {
    try {
        return product_.layoutController()->getIsShowPreviewPanel();
    } catch (const std::exception&) {
        return 0;
    }
}

// A failure is only logged. onPressed sets showType_ and previewMode_ itself, so closing goes on
// even if the flag could not be written.
void PreviewLayer::setFlag(int value) {
    try {
        product_.layoutController()->setIsShowPreviewPanel(value);
    } catch (const std::exception& e) {
        L::w(QStringLiteral("preview flag not set: ") + QString::fromUtf8(e.what()));
    }
}

void PreviewLayer::setPreviewMode(PreviewMode mode) {
    previewMode_ = mode;
}

void PreviewLayer::rebuild() {
    const int shown = flag();
    // Acts only when the flag changes, so repeated rebuilds of an open panel do not restart the
    // preview or reset the mode the user chose.
    if (shown != showType_) {
        showType_ = shown;
        if (shown == 1) {
            previewMode_ = PreviewMode::range;
            initShow();
        } else {
            // closed also ends the polling, since onAdjustmentRefresh then returns without setting
            // a new timer.
            previewMode_ = PreviewMode::closed;
            startTimer_.cancel();
        }
    }
    auto& delegate = product_.canvasDelegate();
    if (shown == 1 && delegate.isElementListChanged) {
        // The idle event does not save while the frame shows, and this panel's own saves leave the
        // pictures out: an element added here would be gone after a restart. Saved whole, once, on
        // the save worker (a large design would hold the window for seconds).
        const quint64 change = delegate.elementChangeCount;
        QPointer<CanvasDelegate> watched(&delegate);
        product_.canvasProject()
            .saveProjectAsync(delegate, true)
            .then(QCoreApplication::instance(), [watched, change](const std::optional<ProjectBean>& saved) {
                // The mark is cleared only if nothing was added during the save. If the count was
                // 7 at the start and is 8 now, it stays set and the next rebuild saves again.
                if (!saved) {
                    L::w(QStringLiteral("预览保存工程失败"));
                } else if (watched && watched->elementChangeCount == change) {
                    watched->isElementListChanged = false;
                }
            });
    }
    if (shown == 1 && delegate.isElementPropertyChanged) {
        // An element moved on the canvas: trace it again at its new place. The mark is cleared now,
        // so the rebuilds until the save is done do not ask again, and after the trace, which
        // itself touches the selection's geometry.
        previewMode_ = PreviewMode::range;
        delegate.isElementPropertyChanged = false;
        // Tells traceFrame to clear the mark a second time, after the geometry update that sets it
        // again; otherwise the next rebuild would take that for another move and trace without
        // end.
        clearMarkAfterTrace_ = true;
        onAdjustmentChanged(false, true);
    }
    L::d(QStringLiteral("预览界面信息 showType:%1").arg(showType_));
    updateView();
}

// Starts the preview after a delay rather than at once, so closing the panel within that time
// cancels it before anything is sent. Whether to select everything is decided now, from the
// selection found on opening, and applied when the timer fires.
void PreviewLayer::initShow() {
    auto& elements = product_.canvasDelegate().canvasElementManager();
    selectAllOnStart_ = !elements.isSelectedElement();
    if (selectAllOnStart_) L::i(QStringLiteral("没有选择元素，自动全部选择"));
    // A start still waiting from an earlier opening is dropped, so only one can fire.
    startTimer_.cancel();
    QPointer<PreviewLayer> self(this);
    startTimer_ = timers_.start(startDelayMs, [self] {
        if (!self) return;
        self->onAdjustmentChanged(self->selectAllOnStart_, true);
        self->onAdjustmentRefresh();
    });
}

// A save that answers nothing is logged here and the returned future still finishes, so the
// callers carry on with the project as it stands in memory.
QFuture<void> PreviewLayer::saveProject() {
    // On the save worker: the window keeps answering while a large design is written. The panel
    // may go before the save ends, so here and in its callers the application, which outlives the
    // future, takes the answer and finds the panel through a guard.
    return product_.canvasProject()
        .saveProjectAsync(product_.canvasDelegate(), false)
        .then(QCoreApplication::instance(), [](const std::optional<ProjectBean>& saved) {
            if (!saved) L::w(QStringLiteral("预览保存工程失败"));
        });
}

// The common way to a new frame. selectAll widens the selection to the whole canvas; save puts the
// project on disk before the frame is sent. With previewMode_ already closed, the same way leads
// traceFrame to the stop command.
void PreviewLayer::onAdjustmentChanged(bool selectAll, bool save) {
    auto& elements = product_.canvasDelegate().canvasElementManager();
    auto& controls = elements.canvasElementControlManager();
    selectCount_ = controls.selectedElementCount();
    if (selectAll) elements.resetSelectElement(elements.elements());
    if (!save) {
        traceFrame();
        return;
    }
    // The frame goes out once the project is on disk, unless the panel closed meanwhile (its
    // close has sent the stop).
    QPointer<PreviewLayer> self(this);
    saveProject().then(QCoreApplication::instance(), [self] {
        if (self && self->previewMode_ != PreviewMode::closed) self->traceFrame();
    });
}

// Sends the command for the present mode. The selection's geometry is brought up to date first,
// then the bounds are checked against the work area of the reported device and mode, and only a
// frame that fits goes out.
void PreviewLayer::traceFrame() {
    auto& elements = product_.canvasDelegate().canvasElementManager();
    auto& controls = elements.canvasElementControlManager();
    // A selected element changed on its own (a property row, say) leaves the selection's frame
    // behind until it is next drawn; the engraver must get the element's present place.
    if (elements.isSelectedElement()) elements.updateSelectComponentPaintProperty();
    if (clearMarkAfterTrace_) {
        clearMarkAfterTrace_ = false;
        product_.canvasDelegate().isElementPropertyChanged = false;
    }
    const auto bounds = controls.selectBounds();
    // Without a selection there is no frame to send, but a stop needs none and still goes out when
    // the panel closes.
    if (!bounds) {
        if (previewMode_ == PreviewMode::closed) stopPreview();
        return;
    }
    const DeviceMode mode = TqHelper::deviceMode;
    const PreviewWorkArea area = PreviewMath::workArea(TqHelper::deviceName, mode);
    const PreviewRange range = PreviewMath::rangeOf(*bounds, area, mode, elements.getAllSelectedElement());
    // A frame outside the work area is not sent; the stored range makes updateView disable the
    // next button. A closing panel passes this test, since the stop must reach the engraver
    // wherever the selection lies.
    if (range != PreviewRange::inRange && previewMode_ != PreviewMode::closed) {
        TqHelper::setPreviewRange(range);
        L::i(
            QStringLiteral("预览超出范围 previewRange:%1 element:%2").arg(int(range)).arg(rectText(*bounds)));
        updateView();
        return;
    }
    TqHelper::setPreviewRange(range);
    const int intensity = tqCanvasKeys.previewBrightness();
    switch (previewMode_) {
        case PreviewMode::range:
            engraver_.sendCommand(product_, CommandType::ACTION_ENGRAVE_PREVIEW,
                                  PreviewMath::frameParameters(previewMode_, intensity, *bounds, area, mode));
            // In the modes other than XY the frame is sent once and the panel then moves to
            // continueAction, so later adjustments send a continue until something sets range
            // again. The buttons are redrawn to match.
            if (mode != DeviceMode::DEVICE_MODE_XY) {
                previewMode_ = PreviewMode::continueAction;
                updateView();
            }
            break;
        case PreviewMode::centerPoint:
            engraver_.sendCommand(product_, CommandType::ACTION_ENGRAVE_PREVIEW,
                                  PreviewMath::frameParameters(previewMode_, intensity, *bounds, area, mode));
            break;
        case PreviewMode::continueAction:
            engraver_.sendCommand(product_, CommandType::ACTION_ENGRAVE_CONTINUE);
            break;
        case PreviewMode::pause:
            engraver_.sendCommand(product_, CommandType::ACTION_ENGRAVE_HOLD);
            break;
        default:
            // The check above may have stored an out-of-range result; it is reset so that it does
            // not outlast the preview and keep the next button disabled.
            TqHelper::setPreviewRange(PreviewRange::inRange);
            stopPreview();
            break;
    }
    L::i(QStringLiteral("预览参数 激光强度:%1, 范围:%2").arg(intensity).arg(rectText(*bounds)));
}

void PreviewLayer::stopPreview() {
    // The engraver answers the stop with a bare "ok": only a status report of its own says that
    // it no longer traces, and the refresh that asked for one has ended.
    const QPointer<PreviewLayer> self(this);
    engraver_.sendCommand(product_, CommandType::ACTION_ENGRAVE_PREVIEW_STOP)
        .then(QCoreApplication::instance(), [self] {
            if (self) self->engraver_.sendCommand(self->product_, CommandType::QUERY_DEVICE_INFO);
        });
}

// Keeps the polling going: each timeout calls this again, and it sets one new timer. The loop ends
// by itself once the mode is closed.
void PreviewLayer::onAdjustmentRefresh() {
    if (previewMode_ == PreviewMode::closed) return;
    // Cancelling first keeps a single chain of timers; a second call would otherwise start another
    // loop beside the first.
    refreshTimer_.cancel();
    QPointer<PreviewLayer> self(this);
    refreshTimer_ = timers_.start(refreshIntervalMs, [self] {
        if (self) self->onRefreshTimeout();
    });
    // A count other than the one noted at the last adjustment, say 3 after 2, means that the
    // selection changed on the canvas, so the project is saved and the frame traced again.
    if (product_.canvasDelegate().canvasElementManager().selectedElementCount() != selectCount_) {
        onAdjustmentChanged(false, true);
    }
}

void PreviewLayer::onRefreshTimeout() {
    if (engraver_.isConnected(product_)) {
        engraver_.sendCommand(product_, CommandType::QUERY_DEVICE_INFO);
        // lastConnectState_ still holds the result of the round before. It is updated after this
        // test, so a returning link starts a new frame in one round and not in those that follow.
        if (TqHelper::deviceState != DeviceState::DEVICE_STATE_ENGRAVE_PREVIEW &&
            lastConnectState_ == DeviceConnectState::disconnect) {
            // The link came back: the engraver forgot the frame.
            previewMode_ = PreviewMode::range;
            onAdjustmentChanged();
        }
        lastConnectState_ = DeviceConnectState::connected;
    } else if (previewMode_ != PreviewMode::closed) {
        // With the link down no command is sent; the preview is ended on the device model instead.
        // previewMode_ does not become closed, so polling goes on and can see the link return.
        endPreviewOnDevice();
        lastConnectState_ = DeviceConnectState::disconnect;
    }
    onAdjustmentRefresh();
}

void PreviewLayer::onPressed(bool next) {
    const DeviceConnectState state = engraver_.connectState(product_);
    const bool connected = state == DeviceConnectState::connected;
    // Connected, both buttons work. Disconnected, only exit does, so the user can leave without an
    // engraver. In any other link state neither does anything.
    if (!connected && !(state == DeviceConnectState::disconnect && !next)) return;
    setFlag(0);
    showType_ = 0;
    // Must be set before onAdjustmentChanged below, which then ends in the stop command instead of
    // a new frame. showType_ is cleared together with the flag, so the rebuild that follows sees
    // no change to act on.
    previewMode_ = PreviewMode::closed;
    startTimer_.cancel();
    refreshTimer_.cancel();
    onAdjustmentChanged();
    if (product_.refreshParent) product_.refreshParent();
    // The stop sent above cannot reach a disconnected engraver, so the preview is also ended on
    // the model.
    if (state == DeviceConnectState::disconnect) endPreviewOnDevice();
    if (next && connected) {
        // The engraving layer reads the saved record: it opens once the save is done.
        QPointer<PreviewLayer> self(this);
        // The panel is the context for the next dialog, so if it is gone when the save ends,
        // neither a new job nor the engraving panel is opened.
        saveProject().then(QCoreApplication::instance(), [self] {
            if (!self) return;
            self->engraver_.engraveSession().openNewJob(nowTimestamp());
            self->dialogs_.openEngraveingLayer(self->product_, self, self->engraver_);
        });
    }
    updateView();
}

void PreviewLayer::endPreviewOnDevice() {
    if (DeviceModel* model = engraver_.deviceModel(product_)) model->endPreview();
}

void PreviewLayer::sendLift(int action) {
    engraver_.sendCommand(product_, CommandType::ACTION_CONTROL_LIFT, {action});
}

// Sets each text, check and visibility anew from the present state, so it can be called at any
// time and in any order. The constructor calls it last, when all the widgets exist.
void PreviewLayer::updateView() {
    exit_->setText(QStringLiteral("‹ ") + TQModule::exit());
    title_->setText(TQModule::preview());
    tips_->setText(TQModule::previewTips());
    temperatureLine_->setText(TQModule::tempEngrave() + QStringLiteral(":") +
                              (TqHelper::temperature ? QString::number(*TqHelper::temperature) : QString()) +
                              QStringLiteral("°"));
    intensityLabel_->setText(TQModule::laserIntensity());
    // Any mode but XY counts as a roller and swaps range and centre point for pause and continue.
    // Small engravers show none of the four, as the whole row is hidden.
    const bool roller = TqHelper::deviceMode != DeviceMode::DEVICE_MODE_XY;
    modes_->setVisible(!EngraverModel::isSmallEngraver());
    rangeButton_->setText(TQModule::range());
    centerButton_->setText(TQModule::centerPoint());
    pauseButton_->setText(TQModule::pause());
    continueButton_->setText(TQModule::continueAction());
    rangeButton_->setVisible(!roller);
    centerButton_->setVisible(!roller);
    pauseButton_->setVisible(roller);
    continueButton_->setVisible(roller);
    rangeButton_->setChecked(previewMode_ == PreviewMode::range);
    centerButton_->setChecked(previewMode_ == PreviewMode::centerPoint);
    pauseButton_->setChecked(previewMode_ == PreviewMode::pause);
    continueButton_->setChecked(previewMode_ == PreviewMode::continueAction);
    liftLabel_->setText(TQModule::liftControl());
    // Until the engraver has reported on rs485 the value is empty and the lift row stays hidden.
    lift_->setVisible(TqHelper::rs485.value_or(false));
    next_->setText(TQModule::next());
    // An out-of-range selection blocks the way on to engraving but not the exit. The next trace
    // that fits stores inRange again, and the notifier brings the panel back here.
    next_->setEnabled(TqHelper::previewRange == PreviewRange::inRange);
}

void PreviewLayer::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const QRectF r = rect();
    const double radius = 12;
    path.moveTo(r.left(), r.bottom());
    path.lineTo(r.left(), r.top() + radius);
    // The control point is the corner itself: the curve leaves the left edge 12 px below the
    // corner and meets the top edge 12 px along. The right side mirrors it, while the bottom
    // corners stay square.
    path.quadTo(r.topLeft(), QPointF(r.left() + radius, r.top()));
    path.lineTo(r.right() - radius, r.top());
    path.quadTo(r.topRight(), QPointF(r.right(), r.top() + radius));
    path.lineTo(r.bottomRight());
    path.closeSubpath();
    painter.fillPath(path, Qt::white);
}

}  // namespace kx
