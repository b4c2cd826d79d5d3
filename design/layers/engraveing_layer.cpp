/*
 * Drives one engraving job from its laser parameters to its end, as a panel over a phase machine.
 * The constructor copies the laser layers from the project record, wires the machine, session and
 * device signals, builds the first view and then opens the machine. Signals do not touch widgets
 * directly: they ask for a refresh, and rebuild replaces the body according to the session's
 * phase. Edits change the panel's own list of layers, and saveOptions hands that list to the
 * record the job is assembled from. When the job ends, the panel restores the job's selection,
 * closes and shows the finished panel.
 */
#include "design/layers/engraveing_layer.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

#include "canvas/core/canvas_delegate.h"
#include "canvas/manager/canvas_element_manager.h"
#include "design/controls/canvas_number_input_widget.h"
#include "design/controls/engrave_widgets.h"
#include "design/engrave/engrave_presets.h"
#include "design/engrave/engrave_session.h"
#include "design/host/design_dialogs.h"
#include "design/host/design_engraver_link.h"
#include "design/layers/engrave_finished_layer.h"
#include "device/device_model.h"
#include "device/tq_helper.h"
#include "foundation/config/overlays.h"
#include "foundation/log/l.h"
#include "foundation/util/future_ex.h"
#include "foundation/store/qvs_ex.h"
#include "foundation/time/time_ex.h"
#include "foundation/util/file_folders.h"
#include "project/product/kx_product.h"
#include "project/product/tq_canvas_keys.h"
#include "ui_kit/dialog/dialog_mixin.h"
#include "ui_kit/dialog/show_widget_dialog.h"
#include "ui_kit/l10n/tq_module.h"
#include "ui_kit/layout/clear_layout.h"

namespace kx {

using namespace EngraveWidgets;

namespace {

constexpr int kPanelTop = 60;

std::unique_ptr<EngraveDevice> deviceOf(KXProduct& product, DesignEngraverLink& engraver) {
    if (DeviceModel* model = engraver.deviceModel(product))
        return std::make_unique<DeviceModelEngraveDevice>(*model);
    L::w(QStringLiteral("Engraving 没有设备模型"));
    return std::make_unique<OfflineEngraveDevice>();
}

// An id that is neither picture nor line, a missing one included, is labelled as fill.
QString layerLabel(const QString& layerId) {
    if (layerId == QLatin1String(kLayerPicture)) return TQModule::bitmap();
    if (layerId == QLatin1String(kLayerLine)) return TQModule::line();
    return TQModule::fill();
}

// The finished layer sizes the selection it finds; the user may have changed it while a job that
// was left ran on, so the job's elements that are still on the canvas become the selection again.
void restoreJobSelection(CanvasElementManager& elements, const EngraveSession& session) {
    ElementList job;
    for (const auto& weak : session.jobElements()) {
        // The session holds weak pointers, so an element deleted since the job began drops out
        // here.
        const ElementPtr element = weak.lock();
        if (!element) continue;
        // A live pointer does not prove that the element is still on the canvas, so it is also
        // looked for in each element the canvas holds now.
        const bool present =
            std::any_of(elements.elements().begin(), elements.elements().end(),
                        [&](const ElementPtr& e) { return e->containsElement(element.get()); });
        if (present) job.push_back(element);
    }
    // If none of the job's elements is left, the user's present selection stays as it is rather
    // than being cleared.
    if (job.empty() || job == elements.getAllSelectedElement()) return;
    L::i(QStringLiteral("Engraving 恢复雕刻元素选择:%1").arg(job.size()));
    elements.resetSelectElement(job);
}

}  // namespace

DialogPageRoute* showEngraveingLayer(QWidget* context, KXProduct& product, DesignDialogs& dialogs,
                                     DesignEngraverLink& engraver) {
    // A running job must not be left by a tap beside the panel; the back button leaves it.
    return DialogExtension::showWidgetDialog(context, new EngraveingLayer(product, dialogs, engraver),
                                             {.barrierDismissible = false, .type = std::nullopt});
}

EngraveingLayer::EngraveingLayer(KXProduct& product, DesignDialogs& dialogs, DesignEngraverLink& engraver,
                                 QWidget* parent)
    : QWidget(parent),
      product_(product),
      dialogs_(dialogs),
      engraver_(engraver),
      session_(engraver.engraveSession()),
      device_(deviceOf(product, engraver)),
      layerIndex_(tqCanvasKeys.engraveLayer()) {
    CanvasElementManager& elements = product.canvasDelegate().canvasElementManager();
    // The count is taken once, before the machine exists, and handed to it below; later changes of
    // the selection do not alter it.
    const int selectCount = elements.selectedElementCount();
    if (product.canvasProject().projectBean) {
        laserOptionsList_ =
            product.canvasProject().projectBean->laserOptionsList().value_or(QList<LaserOptionsBean>());
    }
    L::i(QStringLiteral("Engraveing元素信息:") + elements.toStringShort());
    // The presets are compiled in, so they are there for the first build and the drop-down
    // shows the preset that matches the layer.
    materialsList_ = EngravePresets::loadMaterialPresets(TqHelper::deviceName);

    // The record is fetched through a callable, so the assembler gets the one the project holds
    // when it asks, not the one present at construction.
    assembler_ = std::make_unique<JobGcodeAssembler>(
        elements, [&product] { return product.canvasProject().projectBean; }, product.nativeApi);
    // The machine works with the panel's clock, device and assembler. machine_ is declared after
    // them in the class, so it is destroyed first; keep that order when adding members. The .nc
    // file name is taken from the time here and so stays the same for this machine.
    machine_ =
        std::make_unique<EngravePhaseMachine>(session_, clock_, *device_, *assembler_,
                                              filePath(nowTimeFileName(QStringLiteral(".nc"))), selectCount);
    // One step of the job may raise both this signal and the session's phaseChanged;
    // scheduleRefresh folds them into a single rebuild.
    connect(machine_.get(), &EngravePhaseMachine::changed, this, &EngraveingLayer::scheduleRefresh);
    connect(&session_, &EngraveSession::phaseChanged, this, &EngraveingLayer::scheduleRefresh);
    connect(machine_.get(), &EngravePhaseMachine::jobEnded, this, &EngraveingLayer::onJobEnded);
    connect(machine_.get(), &EngravePhaseMachine::closeRequested, this,
            [this] { DialogMixin::closeDialogIf(this); });
    connect(machine_.get(), &EngravePhaseMachine::nothingSelected, this,
            [] { toastInfo(TQModule::engraveNoSelection()); });
    connect(machine_.get(), &EngravePhaseMachine::generationFailed, this, [](const QString& message) {
        toastInfo(TQModule::engraveGcodeFailed() + QStringLiteral(": ") + message);
    });
    // After a transfer error the panel says whether a retransmit can reach the engraver at all.
    // Without a device model nothing is connected, and the panel says so already.
    if (DeviceModel* model = engraver.deviceModel(product)) {
        connect(model, &DeviceModel::connectionChanged, this, [this] {
            // The link is read by the view in this phase alone, as linkDown, so in the others a
            // rebuild would change nothing on that account.
            if (session_.phase() == EngraveType::transferError) scheduleRefresh();
        });
    }
    // The temperature line follows the engraver.
    connect(&TqHelper::notifier(), &TqHelperNotifier::temperatureChanged, this, [this] {
        // The parameter view shows no temperature, and a rebuild there would replace the drop-down
        // or number field the user is working in. While generating it would needlessly replace the
        // loading animation.
        const EngraveType type = session_.phase();
        if (type != EngraveType::parameters && type != EngraveType::generating) scheduleRefresh();
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    body_ = new QWidget;
    auto* bodyLayout = new QVBoxLayout(body_);
    bodyLayout->setContentsMargins(16, 12, 16, 16);
    layout->addWidget(DialogMixin::buildRightColumnDialog({body_}, kPanelTop));
    // The first view is built before the machine opens, so the panel has content from the start.
    // The signals are connected earlier still, so whatever open() reports is heard.
    rebuild();
    machine_->open();
}

EngraveingLayer::~EngraveingLayer() = default;

void EngraveingLayer::scheduleRefresh() {
    // Further requests before the queued call runs are dropped: three signals in one event cost
    // one rebuild, which reads the phase as it stands by then.
    if (refreshPending_) return;
    refreshPending_ = true;
    // Rebuilt after the current event, never under the button that caused it.
    QMetaObject::invokeMethod(this, &EngraveingLayer::refreshNow, Qt::QueuedConnection);
}

void EngraveingLayer::refreshNow() {
    // Cleared before the rebuild, so that a change reported while it runs queues another refresh
    // instead of being lost. A direct call leaves an already queued one in place, which merely
    // rebuilds once more.
    refreshPending_ = false;
    rebuild();
}

void EngraveingLayer::rebuild() {
    // The constructor gave body_ a QVBoxLayout, which the cast relies on. Only the layout's
    // content is replaced; body_ and its layout stay for the panel's whole life.
    auto* layout = static_cast<QVBoxLayout*>(body_->layout());
    clearLayout(layout);
    const EngraveType type = session_.phase();
    // Phases without a case of their own, generating among them, keep this title.
    QString title = TQModule::statusEngraveDefault();
    switch (type) {
        case EngraveType::parameters:
            title = TQModule::laserSetting();
            break;
        case EngraveType::sending:
            title = TQModule::statusSendingFile();
            break;
        case EngraveType::engraving:
            title = TQModule::statusEngraving();
            break;
        case EngraveType::paused:
            title = TQModule::statusEngravePaused();
            break;
        case EngraveType::finished:
            title = TQModule::statusEngraveFinished();
            break;
        case EngraveType::transferError:
            title = TQModule::statusEngraveFileException();
            break;
        default:
            break;
    }
    QPointer<EngraveingLayer> self(this);
    layout->addWidget(titleRow(TQModule::exit(), title, [self] {
        if (!self) return;
        // The machine is told first, while the panel that owns it still exists; closing may
        // destroy both.
        self->machine_->exit();
        DialogMixin::closeDialogIf(self);
    }));
    layout->addSpacing(12);
    if (type == EngraveType::parameters) {
        layout->addWidget(buildParameterView());
    } else if (type == EngraveType::generating) {
        layout->addWidget(new EngraveWaveLoading, 0, Qt::AlignHCenter);
    } else if (type == EngraveType::sending) {
        layout->addWidget(new EngraveProgressBar(machine_->stateProgress()), 0, Qt::AlignHCenter);
    } else {
        // This view serves engraving, paused, finished and transferError, and also a phase that no
        // branch above names.
        layout->addWidget(buildEngravingView(type));
    }
    layout->addStretch(1);
    // A layout shows new children only on the next turn of the event loop; the panel shows the
    // phase at once.
    for (int i = 0; i < layout->count(); ++i) {
        // Spacings and stretches are layout items without a widget, so widget() is null for them.
        if (QWidget* w = layout->itemAt(i)->widget()) w->show();
    }
}

// The pointer leads into laserOptionsList_ and holds only until the list changes. Callbacks
// therefore capture the index and look the layer up again; an index of -1, for no layers, gives
// null.
LaserOptionsBean* EngraveingLayer::layerAt(int index) {
    return index >= 0 && index < laserOptionsList_.size() ? &laserOptionsList_[index] : nullptr;
}

// laserOptionsList_ is a copy, so an edit reaches the job only once this has put the list into the
// record. Callers change the list first and then call this. Without a project record the edit
// stays in the panel.
void EngraveingLayer::saveOptions() {
    CanvasFolderProject& project = product_.canvasProject();
    if (!project.projectBean) {
        L::w(QStringLiteral("Engraving 没有项目, 参数未保存"));
        return;
    }
    project.projectBean->setLaserOptionsList(laserOptionsList_);
    // On the save worker: a large design's save would hold the window for seconds. The job reads the
    // options from the record in memory, so it never waits for this save, and the exit save writes
    // out one still under way.
    // A save that throws is reported as one that answers nothing: both leave the options unsaved,
    // and the design marked as changed, so the next save writes them and the close asks when it
    // cannot.
    const auto failed = [delegate = QPointer<CanvasDelegate>(&product_.canvasDelegate())] {
        L::w(QStringLiteral("Engraving 参数保存失败"));
        if (delegate) delegate->isElementPropertyChanged = true;
    };
    // The answer is delivered through the application and the failure handler guards the delegate,
    // not the panel, so a failed save still marks the design when the panel has closed meanwhile.
    FutureEx::handOver(
        project.saveProjectAsync(product_.canvasDelegate(), false), QCoreApplication::instance(),
        [failed](const std::optional<ProjectBean>& saved) {
            if (!saved) failed();
        },
        [failed](const std::exception_ptr&) { failed(); });
}

// Builds the layer choice, the rows of the chosen layer, the warning and the start button. With no
// laser layers the index stays -1, and just the warning and the button appear.
QWidget* EngraveingLayer::buildParameterView() {
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    QPointer<EngraveingLayer> self(this);

    // One index for the whole build: the highlight, the rows and their edits all take it.
    int index = -1;
    if (!laserOptionsList_.isEmpty()) {
        index = EngravePresets::adjustEngraveLayer(layerIndex_, laserOptionsList_);
        layerIndex_ = index;
        // Written only when the settled index differs from the stored one, so a plain rebuild does
        // not touch the store.
        if (index != tqCanvasKeys.engraveLayer())
            QvsStringEx::qvsPut(QString::fromLatin1(TqCanvasKeys::kEngraveLayer), index);
        QList<Segment> segments;
        for (qsizetype i = 0; i < laserOptionsList_.size(); ++i) {
            const LaserOptionsBean& o = laserOptionsList_[i];
            L::i(QStringLiteral("雕刻图层信息:") + EngravePresets::layerLogText(o));
            // The segment's value is the layer's place in the list, so the callback gets back an
            // index that layerAt can take.
            segments.append({layerLabel(o.layerId.value_or(QString())), int(i), o.bSelect > 0});
        }
        layout->addWidget(label(TQModule::laserLayer()));
        layout->addWidget(segmentRow(segments, index, [self](int value) {
            if (!self) return;
            self->layerIndex_ = value;
            QvsStringEx::qvsPut(QString::fromLatin1(TqCanvasKeys::kEngraveLayer), value);
            // "-1" means that the material has yet to be worked out: the next build matches it
            // against the newly chosen layer. Keeping the old value would show the previous
            // layer's preset.
            self->materialSelect_ = QStringLiteral("-1");
            self->scheduleRefresh();
        }));
    }

    if (LaserOptionsBean* layer = layerAt(index)) {
        // A line layer gets no resolution row. For the others the stored value is ten times the
        // number on the button, so 1.3K is kept as 13; a missing value reads as 0, which equals
        // none of the three.
        if (layer->layerId != QLatin1String(kLayerLine)) {
            layout->addWidget(label(TQModule::resolution()));
            layout->addWidget(segmentRow(
                {{QStringLiteral("1K"), 10}, {QStringLiteral("1.3K"), 13}, {QStringLiteral("2K"), 20}},
                int(layer->dpi.value_or(0)), [self, index](int dpi) {
                    LaserOptionsBean* shown = self ? self->layerAt(index) : nullptr;
                    if (!shown) return;
                    shown->dpi = dpi;
                    self->saveOptions();
                    self->scheduleRefresh();
                }));
        }

        // Matching runs only on the "-1" mark. A preset the user picked, or the "0" left by a
        // manual edit, survives the rebuilds that follow.
        if (materialSelect_ == QLatin1String("-1")) {
            materialSelect_ = EngravePresets::matchingMaterial(materialsList_, *layer);
        }
        layout->addWidget(label(TQModule::material()));
        auto* materials = new QComboBox;
        materials->setObjectName(QStringLiteral("engraveMaterial"));
        const EngravePresets::MaterialTexts texts{TQModule::custom(), &TQModuleExt::getOf};
        for (const auto& entry : EngravePresets::materialEntries(materialsList_, *layer, texts)) {
            materials->addItem(entry.label, entry.value);
        }
        // findData gives -1 when no entry carries the value; max turns that into 0, so the first
        // entry shows instead of an empty box.
        materials->setCurrentIndex(std::max(0, materials->findData(materialSelect_)));
        // activated fires on the user's choice and not on setCurrentIndex, so filling the box
        // during a build does not write or save options.
        connect(materials, &QComboBox::activated, this, [self, materials, index](int item) {
            if (!self) return;
            const QString value = materials->itemData(item).toString();
            self->materialSelect_ = value;
            // Entry values count the presets from 1: "3" is row 2 of materialsList_. "0" gives row
            // -1, which fails the range test, so power and speed stay as they are.
            const int row = value.toInt() - 1;
            LaserOptionsBean* current = self->layerAt(index);
            if (current && row >= 0 && row < self->materialsList_.size()) {
                current->printPower = self->materialsList_[row].power;
                current->printDepth = self->materialsList_[row].depth;
                self->saveOptions();
            }
            self->scheduleRefresh();
        });
        layout->addWidget(materials);

        // One maker serves both number rows: apply(true) gives a callback that writes printPower,
        // apply(false) one that writes printDepth, the field that holds the speed.
        auto apply = [self, index](bool power) {
            return [self, index, power](int value) {
                LaserOptionsBean* current = self ? self->layerAt(index) : nullptr;
                if (!current) return;
                std::optional<qint64>& field = power ? current->printPower : current->printDepth;
                // An unchanged number ends here, so a chosen preset is not dropped and no save
                // starts. An unset field equals no number, so the default, once reported by the
                // input, is stored.
                if (field == value) return;
                field = value;
                // A number set by hand belongs to no preset, even if it happens to equal one,
                // because "0" keeps the next build from matching again.
                self->materialSelect_ = QStringLiteral("0");
                self->saveOptions();
                self->scheduleRefresh();
            };
        };
        // A layer without a stored power shows the default, but showing it does not write it to
        // the layer. The speed row works the same way.
        layout->addWidget(numberRow(TQModule::power(), TQModule::powerSetting(),
                                    int(layer->printPower.value_or(JobLayerSettings::kDefaultPower)),
                                    JobLayerSettings::kMinPower, JobLayerSettings::kMaxPower,
                                    QStringLiteral("%"), apply(true)));
        layout->addWidget(numberRow(TQModule::speed(), TQModule::speedSetting(),
                                    int(layer->printDepth.value_or(JobLayerSettings::kDefaultSpeed)),
                                    JobLayerSettings::kMinSpeed, JobLayerSettings::kMaxSpeed,
                                    QStringLiteral("mm/s"), apply(false)));
    }

    layout->addSpacing(8);
    layout->addWidget(label(TQModule::materialWarning(), 13, QColor(kWarningRed)));
    layout->addWidget(primaryButton(TQModule::start(), [self] {
        if (self) self->machine_->start();
    }));
    return view;
}

QWidget* EngraveingLayer::numberRow(const QString& title, const QString& labelText, int value, int minValue,
                                    int maxValue, const QString& unit, std::function<void(int)> apply) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label(title, 14, QColor(kTextGrey), true));
    layout->addStretch(1);
    CanvasNumberInputWidget::Config config;
    config.canvasDelegate = &product_.canvasDelegate();
    config.value = value;
    config.minValue = minValue;
    config.maxValue = maxValue;
    config.label = label(labelText, 12);
    config.suffix = unit;
    config.maxWidth = 140;
    // The input reports a double, and the cast drops its fraction: 45.9 is applied as 45.
    config.onChanged = [apply = std::move(apply)](double v) { apply(int(v)); };
    auto* input = new CanvasNumberInputWidget(config);
    input->setObjectName(title);
    layout->addWidget(input);
    return row;
}

// Builds the view for a job that is past sending, from the phase the caller read, so title and
// content agree. After a transfer error the temperature and the progress bar give way to the
// warning and the buttons.
QWidget* EngraveingLayer::buildEngravingView(EngraveType type) {
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    const bool error = type == EngraveType::transferError;
    // With the link gone a retransmit cannot work; the user is told to look at the engraver.
    const bool linkDown = error && !device_->isConnected();

    const QString warning = linkDown ? TQModule::disconnectDesktopWarn()
                            : error  ? TQModule::retransmitEngraveFile()
                                     : TQModule::warningEngrave();
    auto* warningLine = label(warning, 14, QColor(kWarningRed), true);
    warningLine->setObjectName(QStringLiteral("engraveWarning"));
    layout->addWidget(warningLine);
    if (!error) {
        // Until the engraver has reported a temperature the number is left empty, rather than
        // shown as 0.
        const QString temperature =
            TqHelper::temperature ? QString::number(*TqHelper::temperature) : QString();
        layout->addWidget(
            label(TQModule::tempEngrave() + QStringLiteral(":") + temperature + QStringLiteral("°")));
        layout->addWidget(new EngraveProgressBar(machine_->stateProgress()), 0, Qt::AlignHCenter);
    }

    QPointer<EngraveingLayer> self(this);
    auto* buttons = new QWidget;
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 8, 0, 0);
    row->addStretch(1);
    // Glyph and text below test the phase in the same order and must stay in step: engraving
    // offers pause, an error retransmit, anything else continue.
    const Glyph firstGlyph = type == EngraveType::engraving ? Glyph::pause
                             : error                        ? Glyph::repeat
                                                            : Glyph::play;
    const QString firstText = type == EngraveType::engraving ? TQModule::pause()
                              : error                        ? TQModule::retransmit()
                                                             : TQModule::continueAction();
    // With the link down only stop remains; the retransmit button returns when connectionChanged
    // leads to a rebuild.
    if (!linkDown) {
        row->addWidget(iconButton(firstGlyph, firstText,
                                  type == EngraveType::engraving || type == EngraveType::paused, [self] {
                                      // The same call is made under all three faces of the button,
                                      // so which action follows is left to the machine.
                                      if (self) self->machine_->pauseOrContinue();
                                  }));
        row->addSpacing(32);
    }
    row->addWidget(iconButton(Glyph::stop, TQModule::stop(), type == EngraveType::finished, [self] {
        if (self) self->machine_->stop();
    }));
    row->addStretch(1);
    layout->addWidget(buttons);
    return view;
}

void EngraveingLayer::onJobEnded() {
    // The window is looked up before the close, because the finished panel is shown over it once
    // this panel may no longer exist.
    QWidget* context = window();
    KXProduct& product = product_;
    DesignDialogs& dialogs = dialogs_;
    DesignEngraverLink& engraver = engraver_;
    // Must come before the finished panel is made, since its constructor measures the selection
    // for the size tile and for whether a repeat is offered.
    restoreJobSelection(product.canvasDelegate().canvasElementManager(), session_);
    DialogMixin::closeDialogIf(this);
    showEngraveFinishedLayer(context, product, dialogs, engraver);
}

}  // namespace kx
