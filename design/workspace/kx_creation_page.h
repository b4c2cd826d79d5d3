#pragma once

#include <QFuture>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "canvas/element/element_painter.h"
#include "design/host/design_host.h"
#include "design/workspace/hot_key_manager.h"
#include "project/io/canvas_folder_project.h"

class QToolButton;
class QLabel;

namespace kx {

class CanvasDesignLayoutWidget;
class CanvasShadowHint;
class CanvasWidget;
class KXProduct;
struct ProjectBean;
class RouteWillPopScope;
class TqNativeImageHandle;
struct CanvasListener;

// A built-in material the page starts with: type 1 a picture asset, 2 an SVG asset.
struct CreationMaterial {
    std::optional<int> type;
    std::optional<QString> sourcePath;
};

// Saves the design with its pictures when a change mark is set, so an edit made just before the
// program ends is kept. The save runs as any other does, the window answering meanwhile; the answer
// comes on the UI thread once it and every save asked for before it are on disk, false when it
// failed. While the stored project is read or the restore question waits for its answer nothing is
// written: the stored project is the user's to keep.
QFuture<bool> saveDesignBeforeExit(KXProduct& product);

// The design screen: an app bar (back, log, save, preview) over the canvas, the design layout and
// the canvas hint. It wires the process-wide product to the page: auto-save when idle, hot keys,
// dropped files and the road to the frame preview.
class KXCreationPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int bottomBarHeight = 65;
    static constexpr int rollerPreviewDelayMs = 500;

    // Opens the native image library; replaced in tests. Throws on failure.
    using NativeOpener = std::function<std::unique_ptr<TqNativeImageHandle>()>;
    static NativeOpener& nativeOpener();

    // The host's pieces answer the panels, dialogs and engraver link the page reaches; they outlive
    // the page.
    explicit KXCreationPage(const DesignHost& host, std::optional<QStringList> paths = std::nullopt,
                            std::optional<CreationMaterial> material = std::nullopt,
                            QWidget* parent = nullptr);
    ~KXCreationPage() override;

    KXProduct& product() const;
    CanvasDesignLayoutWidget* designLayout() const { return layout_; }
    CanvasShadowHint* shadowHint() const { return hint_; }
    CanvasWidget* canvasWidget() const { return canvas_; }
    QToolButton* backButton() const { return back_; }
    QToolButton* saveButton() const { return save_; }
    QToolButton* previewButton() const { return preview_; }
    int registeredHotKeyCount() const { return int(hotKeyIds_.size()); }
    // While the stored project is read on entry; saves wait until it has been.
    static bool isReadingStoredProject();

    // The app bar's actions. A save runs asynchronously; the future ends once its outcome is
    // handled (marks, toast, log).
    void onBack();
    QFuture<void> saveDelegate();
    void previewLayout();
    // The idle event's save.
    QFuture<void> autoSave();
    void addDroppedFiles(const QStringList& paths);
    void rebuild();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void initState();
    void afterFirstFrame();
    void openNativeLibrary();
    void registerHotKeys();
    void unregisterHotKeys();
    void restoreProject();
    void askRestore(const ProjectBean& bean, const ElementList& elements,
                    const std::shared_ptr<CanvasFolderProject::StoredProjectHold>& hold);
    void addEntryContent();
    void onKeyDown(const HotKey& key);
    void onKeyUp(const HotKey& key);
    bool acceptsHotKeys() const;
    void onDoubleTapElement(const ElementPtr& element);
    bool isPreviewShown() const;
    void setPreviewShown();
    void applySmallEngraverLimit();
    void layoutBody();

    DesignHost host_;
    std::optional<QStringList> paths_;
    std::optional<CreationMaterial> material_;
    std::shared_ptr<CanvasListener> canvasListener_;
    std::vector<QString> hotKeyIds_;
    ElementList copyElementList_;
    bool started_ = false;
    // The change count of the canvas that the save button's running save took; another press
    // while it runs on the same canvas does nothing.
    std::optional<quint64> buttonSaveOf_;

    QWidget* appBar_ = nullptr;
    QToolButton* back_ = nullptr;
    QLabel* title_ = nullptr;
    QToolButton* log_ = nullptr;
    QToolButton* save_ = nullptr;
    QToolButton* preview_ = nullptr;
    QWidget* gesture_ = nullptr;
    QWidget* body_ = nullptr;
    QWidget* dropArea_ = nullptr;
    CanvasWidget* canvas_ = nullptr;
    CanvasDesignLayoutWidget* layout_ = nullptr;
    CanvasShadowHint* hint_ = nullptr;
    QPointer<RouteWillPopScope> willPop_;
};

}  // namespace kx
