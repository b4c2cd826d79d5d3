#include "project/io/kx_canvas_project.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QUrl>
#include <algorithm>
#include <cmath>

#include "canvas/core/canvas_delegate.h"
#include "canvas/element/element_group_painter.h"
#include "canvas/manager/canvas_element_manager.h"
#include "canvas/manager/element_select_component.h"
#include "foundation/file_log/log_ex.h"
#include "foundation/log/l.h"
#include "foundation/startup/program_end.h"
#include "foundation/units/unit_num_ex.h"
#include "foundation/util/future_ex.h"
#include "project/bean/bean_json.h"
#include "project/bean/record_runs.h"
#include "project/element/engrave_layer.h"
#include "project/element/kx_element_ex.h"
#include "project/element/kx_image_element.h"
#include "project/element/kx_path_element.h"
#include "project/element/kx_text_element.h"
#include "project/io/canvas_folder_project.h"
#include "project/io/project_worker.h"
#include "project/product/kx_product.h"
#include "project/shape/path_from_bean.h"

namespace kx {

namespace {

// Whether the walk has handed out its last element; meets the next one to know.
bool atEnd(KXCanvasProject::CanvasCapture& capture) {
    if (capture.walk.ahead) return false;
    capture.walk.ahead = KXCanvasProject::nextSingle(capture);
    return !capture.walk.ahead;
}

std::size_t recordCount(const ElementList& elements) {
    std::size_t count = 0;
    for (const auto& element : elements) {
        if (const auto* group = dynamic_cast<const ElementGroupPainter*>(element.get()))
            count += recordCount(group->children());
        else if (KXElementEx::elementBean(element.get()))
            ++count;
    }
    return count;
}

// A group whose members all came back hidden (or locked) was hidden (or locked) as a group: the
// group takes the state, and its members are shown (unlocked) inside it, so the layer panel's one
// switch brings the whole group back.
void takeGroupStateFromMembers(PaintState& state, const ElementList& members) {
    const auto all = [&](auto flag) { return std::all_of(members.begin(), members.end(), flag); };
    if (all([](const ElementPtr& m) { return !m->isVisible(); })) {
        state.isVisible = false;
        for (const auto& member : members) member->setIsVisible(true);
    }
    if (all([](const ElementPtr& m) { return m->isLockOperate(); })) {
        state.isLockOperate = true;
        for (const auto& member : members) member->setIsLockOperate(false);
    }
}

}  // namespace

ProjectBean KXCanvasProject::createProjectBean() {
    return ProjectBean::createNew(QDateTime::currentMSecsSinceEpoch());
}

KXCanvasProject::CanvasCapture KXCanvasProject::captureProjectBean(CanvasDelegate& delegate,
                                                                   ProjectBean& bean) {
    CanvasCapture capture = beginCapture(delegate, bean);
    takeRecords(capture);
    return capture;
}

KXCanvasProject::CanvasCapture KXCanvasProject::beginCapture(CanvasDelegate& delegate, ProjectBean& bean) {
    CanvasCapture capture;
    ElementList top = delegate.canvasElementManager().elements();
    if (top.empty()) return capture;
    capture.all = std::make_shared<ElementGroupPainter>();
    capture.all->resetChildren(top);
    if (const auto& p = capture.all->paintProperty()) {
        const QRectF bounds = p->paintBounds();
        bean.width = UnitNumEx::toMmFromDp(bounds.width());
        bean.height = UnitNumEx::toMmFromDp(bounds.height());
    } else {
        bean.width.reset();
        bean.height.reset();
    }

    capture.walk.top = std::move(top);
    updateLayer(delegate, bean);
    return capture;
}

bool KXCanvasProject::takeRecords(CanvasCapture& capture, qint64 budgetMs) {
    QElapsedTimer clock;
    clock.start();
    // Grown by appending, a large drawing's list would briefly hold one and a half copies of itself.
    if (capture.next == 0 && capture.recordsLimit < 0) {
        const auto left = std::count(capture.skip.begin(), capture.skip.end(), true);
        capture.records.reserve(
            qsizetype(capture.printed ? capture.prints.size() : recordCount(capture.walk.top)) -
            qsizetype(left));
    }
    // The sources printRecords found, in order: the first one not yet passed.
    qsizetype source = 0;
    if (capture.printed) {
        while (source < capture.sources.size() && capture.sources[source].print < capture.passed) ++source;
    }
    while (const ElementPtr element = nextSingle(capture)) {
        ++capture.next;
        if (const ElementBean* record = KXElementEx::elementBean(element.get())) {
            const qsizetype at = capture.passed++;
            const bool left = std::size_t(at) < capture.skip.size() && capture.skip[std::size_t(at)];
            auto* image = left ? nullptr : dynamic_cast<KXImageElement*>(element.get());
            if (!capture.printed && image && !image->originalImage.isNull())
                capture.sources.append(
                    {capture.records.size(), at, element, image->originalImage, image->image.cacheKey()});
            if (capture.printed && source < capture.sources.size() && capture.sources[source].print == at)
                capture.sources[source++].record = capture.records.size();
            if (!left) {
                capture.records.append(*record);
                // The record may have changed since it was fingerprinted: the print is of the text
                // written.
                if (capture.printed && std::size_t(at) < capture.prints.size())
                    capture.prints[std::size_t(at)] = record->fingerprint();
            }
        }
        if (capture.recordsLimit >= 0 && capture.records.size() >= capture.recordsLimit) break;
        // The clock is read now and then: it costs about what copying a small record does.
        if (budgetMs >= 0 && capture.next % 64 == 0 && clock.elapsed() >= budgetMs) break;
    }
    if (!atEnd(capture)) return false;
    capture.walk = {};
    return true;
}

bool KXCanvasProject::printRecords(CanvasCapture& capture, qint64 budgetMs) {
    QElapsedTimer clock;
    clock.start();
    while (const ElementPtr element = nextSingle(capture)) {
        ++capture.next;
        if (const ElementBean* record = KXElementEx::elementBean(element.get())) {
            auto* image = dynamic_cast<KXImageElement*>(element.get());
            const bool source = image && !image->originalImage.isNull();
            if (source)
                capture.sources.append({qsizetype(capture.prints.size()), qsizetype(capture.prints.size()),
                                        element, image->originalImage, image->image.cacheKey()});
            else if (record->imageOriginalUri)
                capture.namedPictures.append(*record->imageOriginalUri);
            capture.pictured.push_back(source || record->imageOriginalUri);
            capture.prints.push_back(record->fingerprint());
        }
        if (budgetMs >= 0 && capture.next % 64 == 0 && clock.elapsed() >= budgetMs) break;
    }
    if (!atEnd(capture)) return false;
    capture.printed = true;
    restartWalk(capture);
    return true;
}

ElementPtr KXCanvasProject::nextSingle(CanvasCapture& capture) {
    CanvasCapture::Walk& walk = capture.walk;
    if (walk.ahead) return std::exchange(walk.ahead, nullptr);
    for (;;) {
        ElementPtr element;
        bool visible = true;
        bool locked = false;
        if (!walk.groups.empty()) {
            CanvasCapture::Walk::Level& level = walk.groups.back();
            if (level.child >= level.group->children().size()) {
                walk.groups.pop_back();
                continue;
            }
            element = level.group->children()[level.child++];
            visible = level.visible;
            locked = level.locked;
        } else {
            if (walk.topAt >= walk.top.size()) return nullptr;
            element = walk.top[walk.topAt++];
            const auto* group = dynamic_cast<const ElementGroupPainter*>(element.get());
            walk.groupId.reset();
            walk.groupName.reset();
            if (group) {
                walk.groupId = group->paintState().elementUuid;
                walk.groupName = group->paintState().elementName;
            }
        }
        // A group has no record of its own: a hidden or locked one lives on in its members'.
        visible = visible && element->isVisible();
        locked = locked || element->isLockOperate();
        if (auto group = std::dynamic_pointer_cast<ElementGroupPainter>(element)) {
            walk.groups.push_back({std::move(group), 0, visible, locked});
            continue;
        }
        // Each leaf's record says how the user left it: hidden when it or a group around it is
        // hidden, locked when it or a group around it is locked. A member of a group ungrouped since
        // gets its own state back.
        if (ElementBean* record = KXElementEx::elementBean(element.get())) {
            record->groupId = walk.groupId;
            record->groupName = walk.groupName;
            record->isVisible = visible;
            record->isLock = locked;
        }
        return element;
    }
}

void KXCanvasProject::restartWalk(CanvasCapture& capture) {
    CanvasCapture::Walk& walk = capture.walk;
    walk.topAt = 0;
    walk.groups.clear();
    walk.ahead.reset();
    capture.next = 0;
}

QImage KXCanvasProject::updateProjectBean(CanvasDelegate& delegate, ProjectBean& bean,
                                          [[maybe_unused]] bool saveRes) {
    const CanvasCapture capture = captureProjectBean(delegate, bean);
    if (!capture.all) return {};
    if (!capture.records.isEmpty()) bean.data = BeanJson::listToJsonText(capture.records);
    return CanvasDelegate::rasterizeElement(capture.all).result();
}

void KXCanvasProject::updateLayer(CanvasDelegate& delegate, ProjectBean& bean) {
    CanvasElementManager& manager = delegate.canvasElementManager();
    if (manager.elements().empty()) return;
    auto layers = bean.laserOptionsList();
    if (!layers || layers->size() < 3) {
        // Counting into a missing layer would invent one; the project keeps what it has.
        L::w(QStringLiteral("updateLayer: the project has no three laser layers"));
        return;
    }
    for (int i = 0; i < 3; ++i) {
        (*layers)[i].bSelect = 0;
        (*layers)[i].nCount = 0;
    }
    for (const auto& element : manager.elements())
        ++(*layers)[static_cast<int>(engraveLayerOf(element.get()))].nCount;
    if (manager.isSelectedElement()) {
        for (const auto& element : manager.getAllSelectedElement()) {
            ++(*layers)[static_cast<int>(engraveLayerOf(element.get()))].bSelect;
        }
    }
    bean.setLaserOptionsList(layers);
    for (int i = 0; i < 3; ++i) {
        const LaserOptionsBean& layer = (*layers)[i];
        L::i(QStringLiteral("updateLayer layerId:%1, bSelect:%2, nCount:%3")
                 .arg(layer.layerId.value_or(QString()))
                 .arg(layer.bSelect)
                 .arg(layer.nCount));
    }
}

bool KXCanvasProject::deleteProject() {
    if (!projectPath) return false;
    const QFileInfo info(*projectPath);
    if (info.isFile()) {
        QFile::remove(*projectPath);
    } else {
        QDir(*projectPath).removeRecursively();
    }
    return true;
}

namespace {

// No bed comes near a kilometre: a record beyond it was not written by this program.
constexpr double kMaxElementMm = 1e6;

// Where the element is drawn, in logical pixels, with its scale, skew and angle: the exact bounds and
// the outline the selection shows. One number that overflows there (1e308 mm is finite, its logical
// pixels are not; so is a scale of 1e308 on a 10 mm square) makes the bounds of the whole canvas, and
// so its drawing, NaN, and a record cannot be written back.
bool fitsTheCanvas(const ElementPainter& element) {
    const auto& p = element.paintProperty();
    if (!p) return true;
    const double limit = UnitNumEx::toDpFromMm(kMaxElementMm);
    for (const double value :
         {p->left, p->top, p->width, p->height, p->scaleX, p->scaleY, p->skewX, p->skewY, p->angle})
        if (!std::isfinite(value)) return false;
    for (const bool exact : {true, false}) {
        const QRectF bounds = p->getBounds(exact);
        for (const double edge : {bounds.left(), bounds.top(), bounds.right(), bounds.bottom()})
            if (!std::isfinite(edge) || std::abs(edge) > limit) return false;
    }
    return true;
}

}  // namespace

namespace {

// What the log of a record dropped for its placement names, taken before the record is moved away.
struct Placement {
    QString uuid;
    QString name;
    qint64 mtype;
    double left, top, width, height, scaleX, scaleY, skewX, skewY, angle;

    explicit Placement(const ElementBean& bean)
        : uuid(bean.uuid.value_or(QString())),
          name(bean.name.value_or(QString())),
          mtype(bean.mtype),
          left(bean.left.value_or(0)),
          top(bean.top.value_or(0)),
          width(bean.width.value_or(0)),
          height(bean.height.value_or(0)),
          scaleX(bean.scaleX.value_or(1)),
          scaleY(bean.scaleY.value_or(1)),
          skewX(bean.skewX.value_or(0)),
          skewY(bean.skewY.value_or(0)),
          angle(bean.angle.value_or(0)) {}
};

// An element made from one record: none when the record makes none, or when the canvas cannot take
// it, whose placement then goes to the log.
struct Made {
    ElementPtr element;
    std::optional<Placement> dropped;
};

template <class Record>
Made makeElement(Record& bean, KXCanvasProject::TextLayout text) {
    const Placement placement(bean);
    ElementPtr element;
    if constexpr (std::is_const_v<Record>)
        element = KXCanvasProject::parseElementBean(bean, nullptr, text);
    else
        element = KXCanvasProject::parseElementBean(std::move(bean), nullptr, text);
    if (!element) return {};
    if (!fitsTheCanvas(*element)) return {nullptr, placement};
    return {std::move(element), std::nullopt};
}

void logDropped(const Placement& placement) {
    L::w(QStringLiteral("元素位置或尺寸超出画布, 已丢弃:%1 %2 (%3) left:%4 top:%5 width:%6 height:%7 "
                        "scaleX:%8 scaleY:%9 skewX:%10 skewY:%11 angle:%12")
             .arg(placement.uuid, placement.name)
             .arg(placement.mtype)
             .arg(placement.left)
             .arg(placement.top)
             .arg(placement.width)
             .arg(placement.height)
             .arg(placement.scaleX)
             .arg(placement.scaleY)
             .arg(placement.skewX)
             .arg(placement.skewY)
             .arg(placement.angle));
}

// How many records a task of the pool makes into elements at a time.
constexpr qsizetype kRecordsPerRun = 256;

// The records by position, `Record` const unless they may be moved into their elements. A group's
// members are gathered from an index made in one pass and handed on by position: a scan of the
// whole list per group, and a copy of every member, cost seconds for a large imported group.
// Records moved into elements whose texts are laid out later (a restore's) are made on the pool's
// threads, a run of records to each task: a large design's records take seconds to make one after
// the other. The elements are then put in order and grouped here.
template <class Record>
std::optional<ElementList> parseRecords(const std::vector<Record*>& records, bool checkGroup,
                                        KXCanvasProject::TextLayout text) {
    if (records.empty()) return std::nullopt;
    // Each group's members in order, its identifier and the name its first member gives it, taken
    // before the records are moved away; `groupOf` is a record's group, -1 for none.
    struct Group {
        QString id;
        std::optional<QString> name;
        std::vector<std::size_t> members;
    };
    std::vector<Group> groups;
    std::vector<int> groupOf(records.size(), -1);
    if (checkGroup) {
        QHash<QString, int> byId;
        for (std::size_t i = 0; i < records.size(); ++i) {
            const Record& bean = *records[i];
            if (!bean.groupId) continue;
            auto found = byId.find(*bean.groupId);
            if (found == byId.end()) {
                found = byId.insert(*bean.groupId, int(groups.size()));
                groups.push_back({*bean.groupId, bean.groupName, {}});
            }
            groupOf[i] = *found;
            groups[std::size_t(*found)].members.push_back(i);
        }
    }
    std::vector<Made> made(records.size());
    if (!std::is_const_v<Record> && text == KXCanvasProject::TextLayout::deferred) {
        RecordRuns::runs(qsizetype(records.size()), kRecordsPerRun, [&](qsizetype first, qsizetype last) {
            for (qsizetype i = first; i < last; ++i)
                made[std::size_t(i)] = makeElement(*records[std::size_t(i)], text);
        });
    } else {
        // Text laid out as it is made: only on this thread, the UI thread. Records that stay the
        // caller's (an import's) are made here too.
        for (std::size_t i = 0; i < records.size(); ++i) {
            ProgramEnd::checkStop();
            made[i] = makeElement(*records[i], text);
        }
    }
    ElementList result;
    std::vector<bool> used(records.size(), false);
    for (std::size_t i = 0; i < records.size(); ++i) {
        ProgramEnd::checkStop();
        if (used[i]) continue;
        if (groupOf[i] >= 0 && groups[std::size_t(groupOf[i])].members.size() > 1) {
            // Met first at its first member, whose members are all unused until then.
            const Group& members = groups[std::size_t(groupOf[i])];
            ElementList children;
            children.reserve(members.members.size());
            for (const std::size_t j : members.members) {
                if (made[j].dropped) logDropped(*made[j].dropped);
                if (made[j].element) children.push_back(std::move(made[j].element));
            }
            if (!children.empty()) {
                auto group = std::make_shared<ElementGroupPainter>();
                PaintState state = group->paintState();
                state.elementUuid = members.id;
                state.elementName = members.name;
                takeGroupStateFromMembers(state, children);
                group->setPaintState(state);
                group->resetChildren(children);
                result.push_back(group);
            }
            // Used whatever came of them: left unused, every member would gather the whole group
            // again, and log its faults again.
            for (const std::size_t j : members.members) used[j] = true;
            continue;
        }
        if (made[i].dropped) logDropped(*made[i].dropped);
        if (made[i].element) result.push_back(std::move(made[i].element));
    }
    return result;
}

}  // namespace

std::optional<ElementList> KXCanvasProject::parseElementBeanList(const QList<ElementBean>& list,
                                                                 bool checkGroup, TextLayout text) {
    std::vector<const ElementBean*> records;
    records.reserve(std::size_t(list.size()));
    for (const ElementBean& record : list) records.push_back(&record);
    return parseRecords(records, checkGroup, text);
}

std::optional<ElementList> KXCanvasProject::parseElementBeanList(QList<ElementBean>&& list, bool checkGroup,
                                                                 TextLayout text) {
    QList<ElementBean> taken = std::move(list);
    std::vector<ElementBean*> records;
    records.reserve(std::size_t(taken.size()));
    for (ElementBean& record : taken) records.push_back(&record);
    return parseRecords(records, checkGroup, text);
}

ElementPtr KXCanvasProject::parseElementBean(ElementBean bean, const ElementPtr& templ, TextLayout text) {
    ElementPtr element = templ;
    if (!element) {
        switch (ElementKind::familyOf(bean.mtype)) {
            case ElementKind::Family::path:
                element = std::make_shared<KXPathElement>();
                break;
            case ElementKind::Family::text:
                element = std::make_shared<KXTextElement>();
                break;
            case ElementKind::Family::image:
                element = std::make_shared<KXImageElement>();
                break;
            case ElementKind::Family::none:
                break;
        }
    }
    auto* bound = dynamic_cast<KXElementMixin*>(element.get());
    if (!bound) return nullptr;
    if (auto* textElement = dynamic_cast<KXTextElement*>(bound);
        textElement && text == TextLayout::deferred) {
        textElement->bindWithoutLayout(std::move(bean));
    } else {
        bound->initElementFromBean(std::move(bean));
    }
    return element;
}

std::shared_ptr<KXPathElement> KXCanvasProject::createShapeElementPainter(qint64 kind, qint64 side) {
    auto element = std::make_shared<KXPathElement>();
    PaintState state = element->paintState();
    state.elementName = QStringLiteral("Shape");
    element->setPaintState(state);
    element->initElementFromBean(createShapeElementBean(kind, side));
    return element;
}

std::optional<QString> KXCanvasProject::resolveInside(const QString& folder, const QString& uri) {
    QString relative = uri;
    if (uri.startsWith(QLatin1String("file://"))) relative = QUrl(uri).toLocalFile();
    const QString root = QDir::cleanPath(QDir(folder).absolutePath());
    const QString path = QDir::cleanPath(QDir(root).absoluteFilePath(relative));
    // Records come from files the user may have been sent: a picture path must stay in the project.
    if (relative.isEmpty() || !path.startsWith(root + QLatin1Char('/'))) return std::nullopt;
    // So must the place it really is: a link on the way ("res" pointing elsewhere) would lead reads,
    // writes and the clean-up of old pictures out of it. Checked up to the deepest part that exists,
    // a dangling link included; what is below it does not exist yet and is made where it leads.
    const QString realRoot = QFileInfo(root).canonicalFilePath();
    if (realRoot.isEmpty()) return path;
    QString existing = path;
    for (QFileInfo at(existing); existing != root && !at.exists() && !at.isSymLink();
         at = QFileInfo(existing))
        existing = at.path();
    const QString real = QFileInfo(existing).canonicalFilePath();
    if (real != realRoot && !real.startsWith(realRoot + QLatin1Char('/'))) return std::nullopt;
    return path;
}

namespace {

void reportDamaged(CanvasFolderProject& project, const std::exception& error,
                   const KXCanvasProject::DamagedHook& damaged) {
    // A read the program's end stopped found nothing wrong with the file: it stays where it is.
    if (dynamic_cast<const ReadStopped*>(&error)) return;
    const QString reason = QString::fromUtf8(error.what());
    const std::optional<QString> movedTo = project.moveDamagedAside();
    // Only a place the project really went to is named: the log is where the user looks for it.
    if (movedTo)
        LogEx::writeToErrorLog(QStringLiteral("工程解析失败, 已移至:%1 %2").arg(*movedTo, reason));
    else
        LogEx::writeToErrorLog(QStringLiteral("工程解析失败, 损坏的工程无法保留: %1").arg(reason));
    if (damaged) damaged(movedTo.value_or(QString()), reason);
}

}  // namespace

std::optional<ProjectBean> KXCanvasProject::readStoredProject(KXProduct& product, ElementList& elements,
                                                              const DamagedHook& damaged) {
    CanvasFolderProject& project = product.canvasProject();
    try {
        return project.parseProject(elements, product.nativeApi);
    } catch (const std::exception& error) {
        reportDamaged(project, error, damaged);
        return std::nullopt;
    }
}

QFuture<std::optional<KXCanvasProject::StoredElements>> KXCanvasProject::readStoredProjectAsync(
    KXProduct& product, const DamagedHook& damaged) {
    using Answer = std::optional<StoredElements>;
    const QString folder =
        product.canvasProject().projectPath.value_or(CanvasFolderProject::defaultProjectPath());
    // The product lives as long as the process.
    KXProduct* owner = &product;
    return FutureEx::handOver(
        ProjectWorker::task("project", [folder] { return CanvasFolderProject::readProjectFolder(folder); }),
        QCoreApplication::instance(),
        [owner](std::optional<CanvasFolderProject::StoredProject> read) -> Answer {
            if (!read) return std::nullopt;
            owner->canvasProject().keepLearned(*read);
            StoredElements stored;
            stored.bean =
                CanvasFolderProject::finishStoredProject(std::move(*read), stored.elements, owner->nativeApi);
            return stored;
        },
        [owner, damaged](const std::exception_ptr& error) -> Answer {
            if (!error) return std::nullopt;
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& failure) {
                reportDamaged(owner->canvasProject(), failure, damaged);
            }
            return std::nullopt;
        });
}

void KXCanvasProject::applyRestoreAnswer(KXProduct& product, const ProjectBean& bean,
                                         const ElementList& elements, bool restore) {
    if (restore) {
        const bool asStored = product.canvasProject().takeRestored(bean, elements);
        CanvasDelegate& canvas = product.canvasDelegate();
        canvas.canvasElementManager().resetElementList(elements, true);
        // The canvas is now the stored file, which holds it as a save would print it: opening it is
        // no edit, and an idle save would rewrite a large design's whole file for nothing. What the
        // canvas held before is gone from it (undo brings it back, as a change).
        if (asStored) {
            canvas.isElementListChanged = false;
            canvas.isElementPropertyChanged = false;
        }
    } else {
        product.canvasProject().saveProject(product.canvasDelegate(), true);
    }
}

QFuture<std::optional<ProjectBean>> KXCanvasProject::openProject(KXProduct& product,
                                                                 const OpenCallback& callback,
                                                                 const DamagedHook& damaged) {
    ElementList elements;
    const std::optional<ProjectBean> bean = readStoredProject(product, elements, damaged);
    if (!bean) return QtFuture::makeReadyFuture(std::optional<ProjectBean>());
    const std::optional<bool> answer = callback ? callback(*bean, elements) : std::nullopt;
    applyRestoreAnswer(product, *bean, elements, answer.value_or(true));
    return QtFuture::makeReadyFuture(bean);
}

}  // namespace kx
