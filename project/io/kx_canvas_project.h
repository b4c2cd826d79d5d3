#pragma once

#include <QFuture>
#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "canvas/element/element_painter.h"
#include "project/bean/element_bean.h"
#include "project/bean/project_bean.h"

namespace kx {

class CanvasDelegate;
class ElementGroupPainter;
class KXPathElement;
class KXProduct;
class TqNativeImageHandle;

// A project on disk and the translation between the canvas and its records.
class KXCanvasProject {
public:
    virtual ~KXCanvasProject() = default;

    std::optional<QString> projectPath;
    std::optional<ProjectBean> projectBean;

    // Answers whether the read project should replace the canvas; no answer counts as yes.
    using OpenCallback = std::function<std::optional<bool>(const ProjectBean&, const ElementList&)>;
    // Called with the file a damaged project was moved to (empty when it could not be kept), so the
    // user can be told.
    using DamagedHook = std::function<void(const QString& movedTo, const QString& error)>;

    // Restores the stored folder project onto the product's canvas. A project that cannot be read
    // is moved aside and reported through the hook instead of failing the caller.
    static QFuture<std::optional<ProjectBean>> openProject(KXProduct& product, const OpenCallback& callback,
                                                           const DamagedHook& damaged = {});
    // The first half of opening: the stored project read into elements. A damaged one is moved
    // aside, logged and reported; none when there is nothing to restore.
    static std::optional<ProjectBean> readStoredProject(KXProduct& product, ElementList& elements,
                                                        const DamagedHook& damaged = {});
    // The same first half without holding up the UI thread: the files are read and parsed on a
    // worker, the pictures given to their elements on the UI thread, where the answer arrives.
    struct StoredElements {
        ProjectBean bean;
        ElementList elements;
    };
    static QFuture<std::optional<StoredElements>> readStoredProjectAsync(KXProduct& product,
                                                                         const DamagedHook& damaged = {});
    // The second half: the stored project becomes the canvas, or the canvas overwrites it.
    static void applyRestoreAnswer(KXProduct& product, const ProjectBean& bean, const ElementList& elements,
                                   bool restore);
    static ProjectBean createProjectBean();
    // Fills the record from the canvas; the result is the preview of all elements, null without any.
    // Picture names are left as the records hold them: only a save that writes a picture names it.
    static QImage updateProjectBean(CanvasDelegate& delegate, ProjectBean& bean, bool saveRes = true);
    // What a save needs from the canvas, taken at one moment: the record filled but for the text of
    // its records, copies of the records, the source pictures (implicitly shared) and the group of
    // all top-level elements that the preview draws. No group without elements. The live records'
    // picture names are not touched: a name reaches them only once its picture is on disk.
    struct Picture {
        QString uri;
        QImage image;
        // A name this save gave, always written; otherwise the record's own name, whose file is
        // written again only when it is gone.
        bool fresh = true;
    };
    struct Source {
        qsizetype record = 0;  // position in `records`
        qsizetype print = 0;   // position among all records, as in `prints`
        std::weak_ptr<ElementPainter> element;
        QImage image;
        // What the element shows of it (its filtered picture's cache key), as the preview draws it.
        qint64 shown = 0;
    };
    struct CanvasCapture {
        std::shared_ptr<ElementGroupPainter> all;
        QList<ElementBean> records;
        QList<Source> sources;
        // The canvas's single elements in order, met one at a time: each record's group and its
        // hidden and locked state are written as its element is met, so the walk costs a save's
        // start nothing and each step only the records it reaches.
        struct Walk {
            struct Level {
                std::shared_ptr<ElementGroupPainter> group;
                std::size_t child = 0;
                bool visible = true;
                bool locked = false;
            };
            ElementList top;
            std::size_t topAt = 0;
            std::vector<Level> groups;
            // The top-level group the walk is inside, whose name the records take.
            std::optional<QString> groupId;
            std::optional<QString> groupName;
            // Met already, not yet handed out.
            ElementPtr ahead;
        };
        Walk walk;
        // How many single elements the walk has handed out since it last started.
        size_t next = 0;
        // Asked for by a save that first compares the records with those last stored: printRecords
        // takes their fingerprints and finds the source pictures without copying a record.
        bool printing = false;
        bool printed = false;
        std::vector<ElementBean::Fingerprint> prints;
        // The picture names of records without a source picture, found by printRecords.
        QStringList namedPictures;
        // Whether each fingerprinted record brings a source picture or names one, indexed as `prints`.
        std::vector<bool> pictured;
        // Set after printRecords by a save that has the text of some records already, indexed as
        // `prints`: takeRecords leaves those out of `records`.
        std::vector<bool> skip;
        // How many records takeRecords has passed, those left out included.
        qsizetype passed = 0;
        // takeRecords stops once `records` holds this many (no limit when negative): a save hands the
        // records to its writer a block at a time.
        qsizetype recordsLimit = -1;
    };
    static CanvasCapture captureProjectBean(CanvasDelegate& delegate, ProjectBean& bean);
    // captureProjectBean without the records, which takeRecords copies: a large drawing's records
    // take long to copy, and a save copies them a slice at a time between events. Nothing here walks
    // the records: the steps after it do.
    static CanvasCapture beginCapture(CanvasDelegate& delegate, ProjectBean& bean);
    // Copies records until the budget is spent (at least one; all of them for a negative budget);
    // true once every record is taken. After printRecords, the sources' positions move from
    // `prints` to `records`, and each record copied is fingerprinted again as it is copied.
    static bool takeRecords(CanvasCapture& capture, qint64 budgetMs = -1);
    // Fingerprints records until the budget is spent, as takeRecords copies them; true once all are
    // done. The copying starts from the first record again.
    static bool printRecords(CanvasCapture& capture, qint64 budgetMs = -1);
    static void updateLayer(CanvasDelegate& delegate, ProjectBean& bean);
    // The next single element of the capture's walk, its record brought up to date; null at the end.
    static ElementPtr nextSingle(CanvasCapture& capture);
    // The walk begins again at the first element.
    static void restartWalk(CanvasCapture& capture);
    bool deleteProject();

    // Whether text elements are laid out as they are made. Only the UI thread may lay text out:
    // a worker makes them `deferred` and the UI thread completes them with
    // KXTextElement::layOutDeferred before they are drawn.
    enum class TextLayout { now, deferred };
    // Records to elements; records sharing a group identifier come back as one group. Throws
    // ReadStopped at the next record once the program's end is raised (see ProgramEnd).
    static std::optional<ElementList> parseElementBeanList(const QList<ElementBean>& list,
                                                           bool checkGroup = true,
                                                           TextLayout text = TextLayout::now);
    // The same, the records moved into their elements instead of copied.
    static std::optional<ElementList> parseElementBeanList(QList<ElementBean>&& list, bool checkGroup = true,
                                                           TextLayout text = TextLayout::now);
    static ElementPtr parseElementBean(ElementBean bean, const ElementPtr& templ = nullptr,
                                       TextLayout text = TextLayout::now);
    // A new shape of the kind, 10 by 10 mm, as the shape buttons add it.
    static std::shared_ptr<KXPathElement> createShapeElementPainter(qint64 kind, qint64 side = 3);

    // One source of an import; the first present one decides the element.
    struct ImportSource {
        std::optional<QString> url = std::nullopt;
        QImage image = {};
        std::optional<QString> svgXml = std::nullopt;
        std::optional<QString> svgPath = std::nullopt;
        std::optional<QString> text = std::nullopt;
        std::optional<qint64> mtype = std::nullopt;
    };
    // What an import needs from the screen that started it; absent hooks mean the screen is gone.
    struct ImportHooks {
        // Asks whether an oversize import should be scaled down; answers through the callback, or never.
        std::function<void(std::function<void(std::optional<bool>)>)> askOversize;
        std::function<void()> showNotSupported;
    };
    // Makes one element from the source, appends it to the list and answers it (none for nothing).
    static QFuture<ElementPtr> createElementPainter(ElementList& list, const ImportSource& source);
    // Imports the sources one after another, groups the results and adds them at the canvas origin.
    static QFuture<void> addElementListToCanvas(const ImportHooks* hooks, CanvasDelegate& delegate,
                                                const QStringList& urlList, const QImage& image = {},
                                                const std::optional<QString>& svgXml = std::nullopt);

    // Where a record's picture lies inside the project folder; no value for a path that would leave it,
    // by its name or through a link on the way.
    static std::optional<QString> resolveInside(const QString& folder, const QString& uri);

protected:
    KXCanvasProject() = default;
};

}  // namespace kx
