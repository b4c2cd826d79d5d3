/*
 * Builds the design screen: an app bar above a body that stacks the canvas, the panels and a hint.
 * The canvas delegate and the product outlive the page, so it hooks into them when made, unhooks
 * when destroyed, and guards its asynchronous answers with weak pointers. Construction ends in
 * initState and a first rebuild; the first show leads to afterFirstFrame, which registers the hot
 * keys, offers the stored project and imports what the page was opened with. The idle, button and
 * exit saves read the delegate's change marks to decide whether there is anything to write.
 */
#include "design/workspace/kx_creation_page.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPromise>
#include <QResizeEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <stdexcept>

#include "canvas/core/canvas_axis_manager.h"
#include "canvas/core/canvas_delegate.h"
#include "canvas/core/canvas_listener.h"
#include "canvas/core/canvas_paint_manager.h"
#include "canvas/core/canvas_view_box.h"
#include "canvas/core/canvas_widget.h"
#include "canvas/input/canvas_event_manager.h"
#include "canvas/manager/canvas_element_control_manager.h"
#include "canvas/manager/canvas_element_manager.h"
#include "canvas/manager/canvas_undo_manager.h"
#include "canvas/manager/element_select_component.h"
#include "design/engrave/engrave_session.h"
#include "design/workspace/canvas_design_layout_controller.h"
#include "design/workspace/canvas_design_layout_widget.h"
#include "design/workspace/canvas_shadow_hint.h"
#include "device/device_model.h"
#include "device/engraver_model.h"
#include "device/tq_helper.h"
#include "foundation/config/global_config.h"
#include "foundation/config/loading.h"
#include "foundation/config/overlays.h"
#include "foundation/config/share_app_log_hook.h"
#include "foundation/log/l.h"
#include "foundation/nav/navigator.h"
#include "foundation/nav/page_route.h"
#include "foundation/store/core_keys.h"
#include "foundation/store/qvs_ex.h"
#include "foundation/units/display_metrics.h"
#include "foundation/units/i_unit.h"
#include "foundation/units/unit_num_ex.h"
#include "foundation/util/future_ex.h"
#include "foundation/util/image_ex.h"
#include "foundation/viewmodel/view_model_scope.h"
#include "project/bean/element_kind.h"
#include "project/element/kx_text_element.h"
#include "project/io/canvas_folder_project.h"
#include "project/io/kx_canvas_project.h"
#include "project/native/tq_native_image_handle_impl.h"
#include "project/product/kx_product.h"
#include "ui_kit/capture/screen_capture_overlay.h"
#include "ui_kit/dialog/dialog_host.h"
#include "ui_kit/dialog/normal_dialog.h"
#include "ui_kit/dialog/show_widget_dialog.h"
#include "ui_kit/l10n/tq_module.h"
#include "ui_kit/view/pinch_gesture_widget.h"
#include "ui_kit/widget_ex/asset_svg_widget.h"

namespace kx {

namespace {

constexpr int kCornerSize = 20;
constexpr int kRestoreDialogWidth = 400;

// The canvas's drop target: collects the paths of dropped local files.
class CanvasDropArea : public QWidget {
public:
    CanvasDropArea(std::function<void(const QStringList&)> onDrop, QWidget* parent)
        : QWidget(parent), onDrop_(std::move(onDrop)) {
        setAcceptDrops(true);
    }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override {
        // A drag not accepted here does not get to dropEvent. Whether the URLs are local files is
        // looked at only on the drop, so a dragged web link is accepted first and then adds
        // nothing.
        if (event->mimeData()->hasUrls()) event->acceptProposedAction();
    }
    void dropEvent(QDropEvent* event) override {
        QStringList paths;
        for (const QUrl& url : event->mimeData()->urls()) {
            if (url.isLocalFile()) paths << url.toLocalFile();
        }
        if (paths.isEmpty()) return;
        event->acceptProposedAction();
        onDrop_(paths);
    }
    void resizeEvent(QResizeEvent*) override {
        // There is no layout: each direct child, here the canvas, is stretched over the whole
        // area, while deeper children are left to their own parents.
        for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            child->setGeometry(rect());
    }

private:
    std::function<void(const QStringList&)> onDrop_;
};

QToolButton* appBarButton(const QString& svg, const QString& tooltip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setToolTip(tooltip);
    button->setIconSize(QSize(22, 22));
    auto* icon = loadAssetSvgWidget(svg, {}, std::nullopt, Qt::KeepAspectRatio, 22, 22);
    icon->setParent(button);
    // The picture is a child widget lying over the button, not a QIcon, so it has to let the mouse
    // through or the button would miss clicks on it.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Centres the icon: (32 - 22) / 2 = 5 on each side.
    icon->move(5, 5);
    button->setFixedSize(32, 32);
    return button;
}

// The delegate lives for the process and the page comes and goes: its corner action goes in once.
void registerCornerReset(CanvasDelegate& delegate) {
    // The QPointer clears itself when its delegate is destroyed, so a new delegate gets the action
    // even if it stands at the same address.
    static QPointer<CanvasDelegate> registered;
    if (registered == &delegate) return;
    registered = &delegate;
    QPointer<CanvasDelegate> target(&delegate);
    // A click in the 20 by 20 square at the origin sets the view box back to a default matrix.
    // Other touches there change nothing, yet also answer true.
    delegate.canvasEventManager().canvasBoundsEventComponent().addBoundsEventActionMap(
        QRectF(0, 0, kCornerSize, kCornerSize), [target](const PointerEvent&, TouchDetectorType type) {
            if (target && type == TouchDetectorType::click) target->canvasViewBox().changeMatrix(Matrix4());
            return true;
        });
}

// The page is built before it stands on its navigator, so the process-wide model is found
// through the window's own view-model scope.
void bindGlobalDeviceModel(KXProduct& product) {
    const QWidget* window = GlobalConfig::def().globalContext;
    if (!window) return;
    try {
        // A failed lookup is caught and logged: the page goes on with whatever model the product
        // had, and afterFirstFrame looks again from the page itself.
        product.setDeviceModel(getViewModel<DeviceModel>(window).get());
    } catch (const std::exception& e) {
        L::w(QStringLiteral("DeviceModel not found: ") + QString::fromUtf8(e.what()));
    }
}

// Clears the marks after a save that succeeded, unless the canvas changed while it ran: the marks
// then stand for that change, which the save did not write. `done` runs while the context lives;
// the page may close before the save ends, so the application, which outlives it, takes the answer.
QFuture<void> saveAndClearMarks(KXProduct& product, QObject* context, std::function<void(bool saved)> done) {
    CanvasDelegate& delegate = product.canvasDelegate();
    // Taken before the save starts and compared when it ends: with 7 here and 8 then, an edit came
    // in meanwhile, and both marks stay set for the next save.
    const quint64 change = delegate.elementChangeCount;
    QPointer<CanvasDelegate> watched(&delegate);
    // Success and failure both go through this one call, so the test for a context that is gone
    // stands in a single place.
    const auto answer = [guard = QPointer<QObject>(context), done = std::move(done)](bool saved) {
        if (guard) done(saved);
    };
    // A save that ends without an answer, cancelled included, failed: whoever waits on it hears so.
    return FutureEx::handOver(
        product.canvasProject().saveProjectAsync(delegate, true), QCoreApplication::instance(),
        [watched, change, answer](const std::optional<ProjectBean>& saved) {
            if (saved && watched && watched->elementChangeCount == change) {
                watched->isElementPropertyChanged = false;
                watched->isElementListChanged = false;
            }
            answer(saved.has_value());
        },
        [answer](const std::exception_ptr&) { answer(false); });
}

// Reads of the stored project under way (the folder project itself refuses saves meanwhile).
int& restoreReads() {
    // A count rather than a flag: a page closed during its read and opened again may start a
    // second read before the first has ended.
    static int reads = 0;
    return reads;
}

// Owns the library handle; product.nativeApi only borrows the pointer, so emptying this holder
// would leave the product with a dangling one.
std::unique_ptr<TqNativeImageHandle>& nativeHandle() {
    // Kept for the rest of the process, like the library itself.
    static std::unique_ptr<TqNativeImageHandle> handle;
    return handle;
}

}  // namespace

// Answers true when the save succeeded or none was made, false when it failed. The promise is
// finished by hand because two waits may lie before the answer: the save started here, then the
// other saves the project still has running.
QFuture<bool> saveDesignBeforeExit(KXProduct& product) {
    CanvasFolderProject& project = product.canvasProject();
    auto& delegate = product.canvasDelegate();
    QObject* app = QCoreApplication::instance();
    auto answer = std::make_shared<QPromise<bool>>();
    QFuture<bool> future = answer->future();
    answer->start();
    // Saves still running are written out either way: the answer waits for the last one on disk.
    const auto answerOnceSaved = [&project, app, answer](bool saved) {
        const auto give = [answer, saved] {
            answer->addResult(saved);
            answer->finish();
        };
        // Asked only once the save started here has ended, so the wait covers whatever is still
        // being written at that moment. A wait that is already over is answered on the spot.
        QFuture<void> idle = project.whenSaved();
        if (idle.isFinished())
            give();
        else
            idle.then(app, give);
    };
    if (!delegate.isElementPropertyChanged && !delegate.isElementListChanged) {
        answerOnceSaved(true);
    } else if (project.isStoredProjectHeld()) {
        // The stored project is still on offer, and a save now would replace it. The answer is
        // true, as if there were nothing to write, and the change marks stay as they are.
        L::i(QStringLiteral("恢复工程询问中, 退出时不保存"));
        answerOnceSaved(true);
    } else {
        // As any other save: the canvas read in slices between events, written on the saver's worker.
        saveAndClearMarks(product, app, [answerOnceSaved](bool saved) {
            // Reached even after the page has closed, because the context passed is the
            // application. With the page as context this callback could be dropped and the promise
            // left unfinished.
            if (saved)
                L::i(QStringLiteral("退出前保存工程成功"));
            else
                L::e(QStringLiteral("退出前保存工程失败"));
            answerOnceSaved(saved);
        });
    }
    return future;
}

// Handed out by reference, so that another opener can be assigned before a page opens the library.
// Once product.nativeApi is set, openNativeLibrary no longer calls it.
KXCreationPage::NativeOpener& KXCreationPage::nativeOpener() {
    static NativeOpener opener = [] {
        return std::unique_ptr<TqNativeImageHandle>(TqNativeImageHandleImpl::open());
    };
    return opener;
}

KXProduct& KXCreationPage::product() const {
    return CreationMixin::tqProduct();
}

// The widgets come first and initState after them, because the listener callbacks it installs lead
// to rebuild, which touches the title, the buttons, the canvas and the layout. The paths and the
// material are just stored here; addEntryContent uses them up after the first show.
KXCreationPage::KXCreationPage(const DesignHost& host, std::optional<QStringList> paths,
                               std::optional<CreationMaterial> material, QWidget* parent)
    : QWidget(parent), host_(host), paths_(std::move(paths)), material_(std::move(material)) {
    setObjectName(QStringLiteral("KXCreationPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    appBar_ = new QWidget(this);
    appBar_->setObjectName(QStringLiteral("creationAppBar"));
    appBar_->setFixedHeight(48);
    // A plain child widget paints its palette's window colour only when told to fill its
    // background; without this the white set below would not show.
    appBar_->setAutoFillBackground(true);
    QPalette barPalette = appBar_->palette();
    barPalette.setColor(QPalette::Window, Qt::white);
    appBar_->setPalette(barPalette);
    auto* bar = new QHBoxLayout(appBar_);
    bar->setContentsMargins(8, 0, 8, 0);
    back_ = new QToolButton(appBar_);
    back_->setAutoRaise(true);
    back_->setText(QStringLiteral("←"));
    back_->setFixedSize(32, 32);
    connect(back_, &QToolButton::clicked, this, &KXCreationPage::onBack);
    title_ = new QLabel(appBar_);
    QFont titleFont = title_->font();
    titleFont.setPixelSize(18);
    titleFont.setBold(true);
    title_->setFont(titleFont);
    log_ = appBarButton(QStringLiteral("creation_log.svg"), TQModule::log(), appBar_);
    save_ = appBarButton(QStringLiteral("creation_save.svg"), TQModule::save(), appBar_);
    preview_ = appBarButton(QStringLiteral("creation_preview.svg"), TQModule::preview(), appBar_);
    connect(log_, &QToolButton::clicked, this,
            [this] { shareAppLogHook(this, QStringLiteral("KXCreationPage")); });
    connect(save_, &QToolButton::clicked, this, &KXCreationPage::saveDelegate);
    connect(preview_, &QToolButton::clicked, this, &KXCreationPage::previewLayout);
    bar->addWidget(back_);
    bar->addWidget(title_);
    bar->addStretch(1);
    bar->addWidget(log_);
    bar->addWidget(save_);
    bar->addWidget(preview_);
    column->addWidget(appBar_);

    // The body gets no layout, since its children overlap. The event filter installed on it below
    // calls layoutBody on each resize instead.
    body_ = new QWidget();
    gesture_ = new PinchGestureWidget(
        body_, {}, 2000, [] { ScreenCaptureOverlay::showScreenCaptureOverlay(); }, this);
    column->addWidget(gesture_, 1);

    auto& delegate = product().canvasDelegate();
    // The canvas outlives the page, and its selection with it; the new page's property panel
    // starts hidden, so a selection left from the last visit would show a frame with no row.
    // Cleared before the panels exist, which then start as they should: nothing selected.
    delegate.canvasElementManager().clearSelectedElement();
    dropArea_ = new CanvasDropArea([this](const QStringList& paths) { addDroppedFiles(paths); }, body_);
    canvas_ = new CanvasWidget(&delegate, dropArea_);
    // Closing a dialog hands the keyboard back to the canvas, whose hot keys then work at once.
    DialogHost::setFocusHome(canvas_);
    // Siblings made later lie on top: the panels above the canvas, and the hint above both.
    // Changing the order of creation changes what covers what.
    layout_ = new CanvasDesignLayoutWidget(product(), host_, body_);
    hint_ = new CanvasShadowHint(body_);
    body_->installEventFilter(this);

    initState();
    rebuild();
}

// The hot key manager and the delegate outlive the page and hold callbacks that capture it by bare
// pointer, so both have to let go of them here. A page that was never shown has no hot keys, and
// the first call then does nothing.
KXCreationPage::~KXCreationPage() {
    unregisterHotKeys();
    product().canvasDelegate().removeCanvasListener(canvasListener_);
}

void KXCreationPage::initState() {
    KXProduct& product = this->product();
    // The engraver's model first: the small-engraver check at the end reads the link through it.
    bindGlobalDeviceModel(product);
    auto& delegate = product.canvasDelegate();
    canvasListener_ = std::make_shared<CanvasListener>();
    canvasListener_->onCanvasIdle = [this](CanvasDelegate*, std::chrono::milliseconds) { autoSave(); };
    canvasListener_->onCanvasViewBoxChanged = [this](CanvasViewBox*, bool, bool) { rebuild(); };
    canvasListener_->onCanvasElementSelectChanged = [this](const std::shared_ptr<ElementSelectComponent>&,
                                                           const ElementList&,
                                                           const ElementList&) { rebuild(); };
    // Save and preview follow whether the canvas holds anything.
    canvasListener_->onCanvasElementListChanged = [this](const ElementList&, const ElementList&,
                                                         const ElementList&, UndoType) { rebuild(); };
    canvasListener_->onDoubleTapElement = [this](const ElementPtr& element) { onDoubleTapElement(element); };
    delegate.addCanvasListener(canvasListener_);
    registerCornerReset(delegate);
    delegate.setAxisUnit(mmUnit);
    openNativeLibrary();

    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [](Qt::ApplicationState state) { L::i(QStringLiteral("创作页面状态：%1").arg(int(state))); });
    QvsStringEx::qvsPut(QString::fromUtf8(CoreKeys::kCurrentRoute), QStringLiteral("creation"));
    L::i(QStringLiteral("TqHelper.deviceName: ") + TqHelper::deviceName.value_or(QStringLiteral("null")));
    // Covers an engraver that was connected before the page was made; one connected from this page
    // gets its limit in previewLayout.
    if (host_.engraver.isConnected(product) && EngraverModel::isSmallEngraver()) applySmallEngraverLimit();
}

// Does its work only while the product has no library: a later page finds nativeApi set and
// returns. A failed load is logged and leaves nativeApi null, so the next page tries again.
void KXCreationPage::openNativeLibrary() {
    KXProduct& product = this->product();
    if (product.nativeApi) return;
    try {
        auto handle = nativeOpener()();
        // Thrown so that an opener answering null and an opener that throws end in the same log
        // line.
        if (!handle) throw std::runtime_error("no library");
        // The process-wide owner is filled first and the product then borrows from it, as the
        // local handle is empty after the move.
        nativeHandle() = std::move(handle);
        product.nativeApi = nativeHandle().get();
        QPointer<KXCreationPage> self(this);
        // The answers of these two calls are only logged; nothing else waits for them.
        product.nativeApi->helloWorld().then(
            qApp, [](const QString& text) { L::i(QStringLiteral("hello:") + text); });
        product.nativeApi->addInt().then(qApp,
                                         [](qint64 value) { L::i(QStringLiteral("twoAdd:%1").arg(value)); });
    } catch (const std::exception& e) {
        L::e(QStringLiteral("tq_image_handle load error:") + QString::fromUtf8(e.what()));
    }
}

// A widget gets a show event each time it comes back from being hidden; started_ keeps the
// start-up work to the first one.
void KXCreationPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (started_) return;
    started_ = true;
    // After the first frame, as the page's route and view-model scope are in place by then.
    QPointer<KXCreationPage> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) self->afterFirstFrame();
    });
}

// The second half of the start-up, run once per page. The device model found through the window is
// replaced by the one in the page's own scope; when that lookup fails, the earlier model stays in
// place.
void KXCreationPage::afterFirstFrame() {
    KXProduct& product = this->product();
    try {
        product.setDeviceModel(getViewModel<DeviceModel>(this).get());
    } catch (const std::exception& e) {
        L::w(QStringLiteral("DeviceModel not found: ") + QString::fromUtf8(e.what()));
    }
    if (auto* route = Navigator::routeOf(this)) {
        // The same condition as in onBack, put on the route as well, for pops that do not come
        // from the page's back button.
        willPop_ = new RouteWillPopScope(this, route, [this] { return !isPreviewShown(); });
    }
    registerHotKeys();
    // Only a product that has no project bean yet is offered the stored project. With one set, the
    // canvas already belongs to a project, and its content stays as it is.
    if (!product.canvasProject().projectBean) restoreProject();
    addEntryContent();
}

// Clears first, so that a second call does not leave two entries for a key, which would then act
// twice. The entries share the same two handlers, which tell the keys apart by HotKey::key.
void KXCreationPage::registerHotKeys() {
    unregisterHotKeys();
    auto& manager = HotKeyManager::instance();
    auto down = [this](const HotKey& key) { onKeyDown(key); };
    auto up = [this](const HotKey& key) { onKeyUp(key); };
    for (Qt::Key key :
         {Qt::Key_Delete, Qt::Key_Backspace, Qt::Key_Up, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right}) {
        // Registered without Ctrl, so Ctrl+Left or Ctrl+Delete matches none of these entries and
        // does nothing here.
        hotKeyIds_.push_back(manager.registerHotKey({key, false}, down, up));
    }
    // Qt has one Control key for left and right.
    for (Qt::Key key : {Qt::Key_Control, Qt::Key_A, Qt::Key_C, Qt::Key_R, Qt::Key_V, Qt::Key_X, Qt::Key_Z}) {
        // The flag asks for Ctrl to be held with the letter, so a plain A stays free. For the
        // Control entry itself the manager does not look at the flag.
        hotKeyIds_.push_back(manager.registerHotKey({key, true}, down, up));
    }
}

void KXCreationPage::unregisterHotKeys() {
    for (const QString& id : hotKeyIds_) HotKeyManager::instance().unregisterHotKey(id);
    hotKeyIds_.clear();
}

bool KXCreationPage::acceptsHotKeys() const {
    // Nothing happens behind a dialog or another screen.
    return isVisible() && !DialogHost::isDialogOpen(this) && !QApplication::activeModalWidget() &&
           !QApplication::activePopupWidget();
}

// The manager has already matched the Ctrl state, so the switch looks at the key alone: Key_C
// arriving here can only mean Ctrl+C. Ctrl itself comes first and is merely noted on the delegate.
void KXCreationPage::onKeyDown(const HotKey& key) {
    if (!acceptsHotKeys()) return;
    auto& delegate = product().canvasDelegate();
    if (key.key == Qt::Key_Control) {
        delegate.isCtrlPressed = true;
        return;
    }
    // A key is one action on the whole selection: its conversions share one read of the ratio.
    DisplayMetrics::PinnedRatio pinned;
    auto& elements = delegate.canvasElementManager();
    auto& controls = elements.canvasElementControlManager();
    switch (key.key) {
        case Qt::Key_Delete:
        case Qt::Key_Backspace:
            if (delegate.enableKeyboardEdit) controls.removeSelectedElement();
            return;
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Left:
        case Qt::Key_Right: {
            if (!delegate.enableKeyboardEdit) return;
            // The selection moves as a whole, so its frame moves with its elements.
            const ElementPtr selected =
                elements.isSelectedElement() ? elements.elementSelectComponent() : nullptr;
            if (!selected) return;
            // The step is one axis unit in dp, and initState sets that unit to millimetres. Left
            // gives dx = -step and dy = 0; Down gives dx = 0 and dy = step.
            const double step = UnitNumEx::toDpFrom(1, delegate.axisUnit());
            const double dx = key.key == Qt::Key_Left ? -step : key.key == Qt::Key_Right ? step : 0;
            const double dy = key.key == Qt::Key_Up ? -step : key.key == Qt::Key_Down ? step : 0;
            controls.translateElement(selected, dx, dy);
            return;
        }
        case Qt::Key_Z:
            delegate.canvasUndoManager().undo();
            return;
        case Qt::Key_R:
            delegate.canvasUndoManager().redo();
            return;
        case Qt::Key_A:
            elements.selectAllElement();
            return;
        case Qt::Key_C:
            // Only gathers the selection and leaves the canvas alone; the duplicates are made at
            // the paste, by copyElementList.
            copyElementList_ = elements.getAllSelectedElement();
            return;
        case Qt::Key_X:
            // Gathered before the removal, which would leave no selection to read. The list then
            // keeps hold of the cut elements until they are pasted.
            copyElementList_ = elements.getAllSelectedElement();
            controls.removeSelectedElement();
            return;
        case Qt::Key_V:
            // The list is not emptied by a paste, so pressing Ctrl+V again adds the same elements
            // once more.
            if (!copyElementList_.empty()) elements.copyElementList(copyElementList_);
            return;
        default:
            return;
    }
}

// There is no acceptsHotKeys test here, unlike in onKeyDown: Ctrl pressed over the canvas and
// released after a dialog has opened still has to clear the flag, or it would stay set behind the
// dialog.
void KXCreationPage::onKeyUp(const HotKey&) {
    product().canvasDelegate().isCtrlPressed = false;
}

// Covers the read alone. The hold on the stored project lasts longer, until the restore question
// is answered.
bool KXCreationPage::isReadingStoredProject() {
    return restoreReads() > 0;
}

// Reads the stored project asynchronously and passes it on to askRestore. The hold travels along
// that whole path, and each way out releases it: no project found, page closed, nothing in the
// project, or question answered.
void KXCreationPage::restoreProject() {
    ++restoreReads();
    QPointer<KXCreationPage> self(this);
    // Held from the read until the question is answered: no save may replace what it offers.
    auto hold = product().canvasProject().holdStoredProject();
    // A big project takes seconds to read: the window keeps painting, under the loading overlay.
    using Read = QFuture<std::optional<KXCanvasProject::StoredElements>>;
    // The continuation takes the future itself and not its value, so it also runs when the read
    // was cancelled or threw. One taking the value would be skipped then, leaving the count raised
    // and the hold unreleased.
    wrapLoading(KXCanvasProject::readStoredProjectAsync(product()).then(
                    QCoreApplication::instance(),
                    [self, hold](Read read) {
                        // Counted down before the page is looked at, since the count belongs to
                        // the process and must drop even when the page has closed.
                        --restoreReads();
                        // A damaged project was already reported and set aside; a read that gave no
                        // answer (its step dropped at the program's end) offers nothing.
                        const auto stored = read.resultCount() > 0
                                                ? read.result()
                                                : std::optional<KXCanvasProject::StoredElements>();
                        // A page closed meanwhile leaves the stored project for the next one to offer.
                        if (stored && self)
                            self->askRestore(stored->bean, stored->elements, hold);
                        else
                            hold->release();
                    }),
                *GlobalConfig::def().timers);
}

// Offers the stored elements in a dialog, or skips the question when there are none. The bean and
// the elements are copied into the dialog's callback, because the references given here may be
// gone by the time the user answers.
void KXCreationPage::askRestore(const ProjectBean& storedBean, const ElementList& elements,
                                const std::shared_ptr<CanvasFolderProject::StoredProjectHold>& hold) {
    KXProduct& product = this->product();
    CanvasFolderProject& project = product.canvasProject();
    const std::optional<ProjectBean> bean = storedBean;
    if (elements.empty()) {
        // Released before the save below, which the project would refuse while it is held.
        hold->release();
        // Nothing worth asking about: the canvas becomes the project.
        project.saveProject(product.canvasDelegate(), true);
        return;
    }
    // 400 wide, centred.
    const int side = std::max(0, (window()->width() - kRestoreDialogWidth) / 2);
    // With a window 1200 wide, the side margins are (1200 - 400) / 2 = 400. In a window narrower
    // than 400 they are 0, not negative.
    auto* dialog = new IosNormalDialog(
        {TQModule::tip(), TQModule::creationRestoreTip(), TQModule::cancel(), TQModule::confirm()},
        QMargins(side, 56, side, 56));
    QPointer<KXCreationPage> self(this);
    DialogExtension::showWidgetDialog(
        this, dialog, {.barrierDismissible = false, .type = std::nullopt},
        [self, bean, elements, hold](const QVariant& result) {
            // Let go before the answer is applied, so that a save made while applying it is not
            // refused.
            hold->release();
            // Fetched anew through the static accessor, since the page may be gone when the answer
            // comes.
            KXProduct& product = CreationMixin::tqProduct();
            // Closed without an answer keeps the stored project rather than overwriting it.
            const bool restore = result.isValid() ? result.toBool() && self : true;
            KXCanvasProject::applyRestoreAnswer(product, *bean, elements, restore);
        });
}

// Adds what the page was opened with: the material if there is one, otherwise the paths; with both
// given, the paths are dropped. A material of another type, or an SVG that cannot be loaded, adds
// nothing, and `adding` then stays empty.
void KXCreationPage::addEntryContent() {
    KXProduct& product = this->product();
    auto& delegate = product.canvasDelegate();
    // Not QFuture::isValid(): a chained future answers false there, and the import went unwrapped.
    std::optional<QFuture<void>> adding;
    const auto hooks = designImportHooks(host_.dialogs, this);
    if (material_) {
        const int type = material_->type.value_or(0);
        const QString source = material_->sourcePath.value_or(QString());
        if (type == 1) {
            adding = KXCanvasProject::addElementListToCanvas(&hooks, delegate, {}, loadAssetImage(source));
        } else if (type == 2) {
            const auto svg = loadAssetString(QStringLiteral("packages/kx_module/") + source);
            if (svg) adding = KXCanvasProject::addElementListToCanvas(&hooks, delegate, {}, {}, *svg);
        }
    } else if (paths_ && !paths_->isEmpty()) {
        adding = KXCanvasProject::addElementListToCanvas(&hooks, delegate, *paths_);
    }
    // Both are used up here, whichever was taken, so a further call would import nothing.
    material_.reset();
    paths_.reset();
    if (adding) reportImportFailure(wrapLoading(*adding));
}

void KXCreationPage::addDroppedFiles(const QStringList& paths) {
    const auto hooks = designImportHooks(host_.dialogs, this);
    reportImportFailure(
        wrapLoading(KXCanvasProject::addElementListToCanvas(&hooks, product().canvasDelegate(), paths)));
    // The import may still be running at this point; the buttons then follow later, through
    // onCanvasElementListChanged.
    rebuild();
}

// The tap may hand over the selection instead of a single element. A selection with exactly one
// child stands for that child; an empty one or one with several is ignored. So is an element that
// is no text element or has no bean.
void KXCreationPage::onDoubleTapElement(const ElementPtr& tapped) {
    ElementPtr element = tapped;
    if (auto selection = std::dynamic_pointer_cast<ElementSelectComponent>(tapped)) {
        const auto& children = selection->children();
        if (children.size() != 1) return;
        element = children.front();
    }
    auto text = std::dynamic_pointer_cast<KXTextElement>(element);
    if (!text || !text->elementBean()) return;
    const ElementBean& bean = *text->elementBean();
    // The open dialog must not keep the element alive: if it has been destroyed by the time the
    // answer comes, the lock fails and nothing is changed.
    std::weak_ptr<KXTextElement> weak = text;
    host_.dialogs.addTextDialog(this, product().canvasDelegate(), bean.text.value_or(QString()), bean.mtype)
        .then(QCoreApplication::instance(), [weak](const std::optional<QVariantMap>& answer) {
            auto element = weak.lock();
            if (!answer || !element) return;
            const QVariantMap map = *answer;
            ParseDataOptions options;
            options.parseOriginData = true;
            element->wrapChangeElementBeanAction(
                [map](ElementBean& record) {
                    record.text = map.value(QStringLiteral("text")).toString();
                    const qint64 mtype = map.value(QStringLiteral("mtype")).toLongLong();
                    // Only these two kinds set the coding; with another mtype the record keeps the
                    // coding it had, and just its text changes.
                    if (mtype == ElementKind::barcode) record.coding = QStringLiteral("Barcode");
                    if (mtype == ElementKind::qrCode) record.coding = QStringLiteral("QRCode");
                },
                options);
        });
}

// The state lives in the layout's controller, where setPreviewShown writes the same 1, so the page
// keeps no copy that could get out of step.
bool KXCreationPage::isPreviewShown() const {
    return layout_->controller()->getIsShowPreviewPanel() == 1;
}

void KXCreationPage::setPreviewShown() {
    layout_->controller()->setIsShowPreviewPanel(1);
}

void KXCreationPage::onBack() {
    if (isPreviewShown()) {
        L::i(QStringLiteral("预览界面禁止返回主页面."));
        return;
    }
    NavigatorEx::pop(this);
}

// Called on each idle event, so the usual case, no change mark set, returns at once. A skipped
// save also gives a finished future, which does not tell the caller that nothing was written.
QFuture<void> KXCreationPage::autoSave() {
    auto& delegate = product().canvasDelegate();
    if (!delegate.isElementPropertyChanged && !delegate.isElementListChanged)
        return QtFuture::makeReadyFuture();
    // The marks stay: the next idle event saves once the restore question is answered.
    if (product().canvasProject().isStoredProjectHeld()) return QtFuture::makeReadyFuture();
    if (isPreviewShown()) {
        // The marks stay: the preview's own save, or the next one (the exit save at last), writes the
        // change. Cleared here, a change the preview had not saved yet would be lost to the close.
        L::i(QStringLiteral("预览界面显示中，忽略自动保存"));
        return QtFuture::makeReadyFuture();
    }
    // With the page as context, closing it early loses these log lines at most. Clearing the marks
    // depends on the delegate alone and still takes place.
    return saveAndClearMarks(product(), this, [](bool saved) {
        if (saved)
            L::i(QStringLiteral("自动保存工程成功"));
        else
            L::d(QStringLiteral("自动保存工程失败"));
    });
}

// The save button's handler. Unlike autoSave it also saves while the preview shows, and it tells
// the user of a success with a toast.
QFuture<void> KXCreationPage::saveDelegate() {
    auto& delegate = product().canvasDelegate();
    if (!delegate.isElementPropertyChanged && !delegate.isElementListChanged)
        return QtFuture::makeReadyFuture();
    // Holds the change count a button save is running for. Pressed twice at count 12, the second
    // press is ignored; after an edit raises the count to 13, a press starts another save although
    // the first may still be running.
    if (buttonSaveOf_ == delegate.elementChangeCount) return QtFuture::makeReadyFuture();
    buttonSaveOf_ = delegate.elementChangeCount;
    return saveAndClearMarks(product(), this, [this](bool saved) {
        // Reset after a failure too, so that the button can try the same change again.
        buttonSaveOf_.reset();
        if (saved)
            toastBlur(TQModule::saveSuccess());
        else
            L::d(QStringLiteral("保存工程失败"));
    });
}

// Limits both axes to the same length, a square. It does not check the engraver itself; its
// callers ask isSmallEngraver first.
void KXCreationPage::applySmallEngraverLimit() {
    auto& axis = product().canvasDelegate().canvasPaintManager().axisManager();
    axis.setLimitWidth(EngraverModel::kSmallWorkAreaMm);
    axis.setLimitHeight(EngraverModel::kSmallWorkAreaMm);
}

// Decides by the engraver's state what the preview button does, the first match winning. Without a
// link it offers to connect; a running or held job is shown instead of a new preview; the roller
// mode asks for the object's size first; otherwise the preview panel opens at once. The order
// matters: state and mode are looked at only once a link is known.
void KXCreationPage::previewLayout() {
    KXProduct& product = this->product();
    QPointer<KXCreationPage> self(this);
    if (!host_.engraver.isConnected(product)) {
        L::e(QStringLiteral("尚未连接到雕刻机设备，尝试建立连接."));
        // Closing the connect dialog does not go on to the preview. The user presses the button
        // again, and the engraver's state is then judged afresh.
        host_.dialogs.connectDevice(this).then(QCoreApplication::instance(), [self] {
            if (self && EngraverModel::isSmallEngraver()) self->applySmallEngraverLimit();
        });
    } else if (TqHelper::deviceState == DeviceState::DEVICE_STATE_ENGRAVE ||
               TqHelper::deviceState == DeviceState::DEVICE_STATE_HOLD_ENGRAVE) {
        L::i(QStringLiteral("设备处于雕刻中或暂停中的状态."));
        // The session has to be joined before the layer opens, because the layer shows the session
        // in the state it finds it.
        EngraveSession& session = host_.engraver.engraveSession();
        if (TqHelper::deviceState == DeviceState::DEVICE_STATE_ENGRAVE)
            session.joinRunningJob();
        else
            session.joinHeldJob();
        host_.dialogs.openEngraveingLayer(product, this, host_.engraver);
    } else if (TqHelper::deviceMode == DeviceMode::DEVICE_MODE_Y_ROLLER2) {
        L::i(QStringLiteral("第三轴(旋转轴)需先输入雕刻物体的周长."));
        // The preview waits here for the size, the command and a delay, in that order. A dismissed
        // dialog ends the chain without a preview. Each step tests the page again, since it can
        // close between any two of them.
        host_.dialogs.inputObjectSize(this).then(
            QCoreApplication::instance(), [self](std::optional<int> circumference) {
                if (!self || !circumference) return;
                // The circumference goes out as the second parameter: an answer of 150 is sent as
                // {2, 150}.
                self->host_.engraver
                    .sendCommand(self->product(), CommandType::ACTION_ENGRAVE_XY_MODE, {2, *circumference})
                    .then(QCoreApplication::instance(), [self] {
                        if (!self) return;
                        // The page is the timer's context as well, so a page destroyed during the
                        // delay takes the pending call with it.
                        QTimer::singleShot(rollerPreviewDelayMs, self.data(), [self] {
                            if (!self) return;
                            self->setPreviewShown();
                            // The rebuild at the end of previewLayout ran long before the panel
                            // was marked as shown, so this path needs its own.
                            self->rebuild();
                        });
                    });
            });
    } else {
        setPreviewShown();
    }
    rebuild();
}

// Brings the existing widgets up to date and schedules the layout's own rebuild; it creates
// nothing. The listener calls it on view, selection and list changes, so it needs all the widgets
// in place and should stay cheap.
void KXCreationPage::rebuild() {
    title_->setText(TQModule::creation());
    const bool hasElements = !product().canvasDelegate().canvasElementManager().elements().empty();
    save_->setEnabled(hasElements);
    preview_->setEnabled(hasElements);
    canvas_->setCursor(product().canvasDelegate().isDragMode ? Qt::SizeAllCursor : Qt::ArrowCursor);
    layout_->scheduleRebuild();
}

bool KXCreationPage::eventFilter(QObject* watched, QEvent* event) {
    // By the time the resize event is delivered the body has its new size, so layoutBody can read
    // it directly. The event is passed on, not consumed.
    if (watched == body_ && event->type() == QEvent::Resize) layoutBody();
    return QWidget::eventFilter(watched, event);
}

void KXCreationPage::layoutBody() {
    const QSize size = body_->size();
    // The canvas ends above the bottom bar: a body 800 high with a bar of 65 leaves it 735, and a
    // body lower than the bar leaves it 0 instead of a negative height. The panels and the hint
    // take the full height.
    dropArea_->setGeometry(0, 0, size.width(), std::max(0, size.height() - bottomBarHeight));
    layout_->setGeometry(0, 0, size.width(), size.height());
    hint_->setGeometry(0, 0, size.width(), size.height());
}

}  // namespace kx
