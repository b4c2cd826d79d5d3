#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <functional>
#include <typeinfo>

#include "canvas/core/canvas_delegate.h"
#include "canvas/element/element_group_painter.h"
#include "canvas/manager/canvas_element_manager.h"
#include "foundation/log/l.h"
#include "foundation/startup/program_end.h"
#include "foundation/units/display_metrics.h"
#include "foundation/units/unit_num_ex.h"
#include "project/element/kx_image_element.h"
#include "project/element/kx_path_element.h"
#include "project/element/kx_text_element.h"
#include "project/import/import_file.h"
#include "project/import/import_http.h"
#include "project/import/import_picture.h"
#include "project/import/import_svg.h"
#include "project/io/kx_canvas_project.h"
#include "project/io/project_worker.h"
#include "project/product/tq_canvas_keys.h"

namespace kx {

namespace {

ElementPtr appended(ElementList& list, const ElementPtr& element) {
    if (element) list.push_back(element);
    return element;
}

ElementPtr pathElement(qint64 mtype, const QString& content) {
    ElementBean bean;
    bean.mtype = mtype;
    if (mtype == ElementKind::gcode) {
        bean.data = content;
    } else {
        bean.path = content;
    }
    return KXCanvasProject::parseElementBean(bean, std::make_shared<KXPathElement>());
}

ElementPtr textElement(const QString& text) {
    auto element = std::make_shared<KXTextElement>();
    ElementBean bean;
    bean.mtype = ElementKind::text;
    bean.paintStyle = 0;
    bean.text = text;
    bean.fontFamily = QStringLiteral("Lato");
    element->setElementBean(bean);
    const QSizeF size = element->measureTextSize(text);
    bean.left = 0;
    bean.top = 0;
    bean.width = UnitNumEx::toMmFromDp(size.width());
    bean.height = UnitNumEx::toMmFromDp(size.height());
    return KXCanvasProject::parseElementBean(bean, element);
}

// The element joins the list; without one, the log says why.
ElementPtr added(ElementList& list, const std::optional<QString>& url, const ElementPtr& element,
                 const QString& failure) {
    // The toast for a batch that gives nothing names no file; the log says which and why.
    if (!element && url) {
        L::w(QStringLiteral("nothing imported from %1: %2")
                 .arg(*url, failure.isEmpty() ? QStringLiteral("it holds nothing to draw") : failure));
    }
    return appended(list, element);
}

QFuture<ElementPtr> ready(ElementList* list, const std::optional<QString>& url, const ElementPtr& element,
                          const QString& failure) {
    return QtFuture::makeReadyFuture(added(*list, url, element, failure));
}

QFuture<ElementPtr> build(ElementList* list, const KXCanvasProject::ImportSource& source,
                          const ImportFile::FileContent& read) {
    const QImage picture = read.image.isNull() ? source.image : read.image;
    if (!picture.isNull()) {
        return ImportPicture::createImageElement(picture, source.mtype)
            .then(QtFuture::Launch::Sync, [list](ElementPtr element) { return appended(*list, element); });
    }
    const auto text = read.text ? read.text : source.text;
    const auto svg = read.svgXml ? read.svgXml : source.svgXml;
    const std::optional<QString> url = source.url;
    if (text && source.mtype == ElementKind::text) return ready(list, url, textElement(*text), {});
    if (svg) {
        // Big drawings take seconds to decode: the window keeps painting (and shows the loading
        // overlay) meanwhile.
        return ImportSvg::readSvgElementsAsync(*svg).then(
            QCoreApplication::instance(), [list, url](ImportSvg::SvgElements read) {
                QString failure;
                ElementPtr element = ImportSvg::finishSvgElements(std::move(read), &failure);
                return added(*list, url, element, failure);
            });
    }
    if (source.svgPath) return ready(list, url, pathElement(ElementKind::path, *source.svgPath), {});
    if (read.gcode) {
        return ProjectWorker::run("gcode",
                                  [gcode = *read.gcode] { return pathElement(ElementKind::gcode, gcode); })
            .then(QCoreApplication::instance(), [list, url](ElementPtr element) {
                return added(*list, url, element, QStringLiteral("the G-code cannot be read"));
            });
    }
    return ready(list, url, nullptr,
                 read.failure ? *read.failure
                 : read.text  ? QStringLiteral("its text is neither SVG nor G-code")
                              : QString());
}

// The name the placing of an import goes by on the worker (see ProjectWorker::gate).
constexpr const char* kPlaceWork = "place";

// How long one slice of scaling a large import may hold the UI thread.
constexpr qint64 kScaleSliceMs = 6;

struct ScaleSlices {
    std::shared_ptr<ElementGroupPainter> group;
    Matrix4 matrix;
    size_t next = 0;
    std::function<void()> then;
};

void scaleSlice(const std::shared_ptr<ScaleSlices>& slices) {
    QElapsedTimer clock;
    clock.start();
    const ElementList& children = slices->group->children();
    while (slices->next < children.size()) {
        children[slices->next++]->scaleElementWithCenter(slices->matrix);
        if (slices->next % 64 == 0 && clock.elapsed() >= kScaleSliceMs) break;
    }
    if (slices->next < children.size()) {
        QTimer::singleShot(0, QCoreApplication::instance(), [slices] { scaleSlice(slices); });
        return;
    }
    slices->then();
}

// Scales the element by s in both directions as scaleElement does, then runs `then`. A drawing of
// many elements comes as one plain group, whose children are scaled a slice at a time between
// events: not yet on the canvas, it is seen by no one before it is whole. The first slice runs at
// once, so a small drawing is still added within this call.
void scaleThenAdd(const ElementPtr& element, double s, std::function<void()> then) {
    if (typeid(*element) != typeid(ElementGroupPainter)) {
        element->scaleElement(std::nullopt, s, s);
        then();
        return;
    }
    auto group = std::static_pointer_cast<ElementGroupPainter>(element);
    const Matrix4 matrix = group->scaleOwnProperty(std::nullopt, s, s);
    scaleSlice(std::make_shared<ScaleSlices>(ScaleSlices{group, matrix, 0, std::move(then)}));
}

// A picture's filter answers on the UI thread and writes the element's record there, so an import
// holding a picture is placed on the UI thread, where nothing else changes its members meanwhile.
bool holdsPicture(const ElementPainter& element) {
    if (dynamic_cast<const KXImageElement*>(&element)) return true;
    const auto* group = dynamic_cast<const ElementGroupPainter*>(&element);
    if (!group) return false;
    for (const auto& child : group->children()) {
        if (holdsPicture(*child)) return true;
    }
    return false;
}

// On the worker: updateBoundsTo of a plain group, its members one at a time, each taking the same two
// steps in the same order, so the program's end stops a large drawing between members. Answers
// false, with nothing changed, for a group that holds a picture.
bool placeOffThread(ElementGroupPainter& group, const QRectF& rect) {
    if (holdsPicture(group)) return false;
    const auto steps = group.stepsToBounds(rect);
    if (!steps) return true;
    // The group's own property; the members follow.
    group.ElementPainter::scaleElementWithCenter(steps->scale);
    group.ElementPainter::translateElement(steps->move);
    const ElementList& members = group.children();
    for (size_t i = 0; i < members.size(); ++i) {
        if (i % 64 == 0) ProgramEnd::checkStop();
        members[i]->scaleElementWithCenter(steps->scale);
        members[i]->translateElement(steps->move);
    }
    return true;
}

// The oversize question, then the canvas, once the element stands at the origin.
void addPlaced(const ElementPtr& element, const QRectF& bounds, double limit,
               const std::optional<KXCanvasProject::ImportHooks>& screen,
               const QPointer<CanvasDelegate>& canvas) {
    if (!canvas) return;
    if (screen && screen->askOversize && (bounds.width() > limit || bounds.height() > limit)) {
        const double w = bounds.width();
        const double h = bounds.height();
        screen->askOversize([element, canvas, limit, w, h](std::optional<bool> scale) {
            if (!canvas) return;
            const auto add = [element, canvas] {
                if (canvas) canvas->canvasElementManager().addElement(element);
            };
            if (scale.value_or(false)) {
                scaleThenAdd(element, std::min(limit / w, limit / h), add);
                return;
            }
            add();
        });
        return;
    }
    canvas->canvasElementManager().addElement(element);
}

}  // namespace

QFuture<ElementPtr> KXCanvasProject::createElementPainter(ElementList& list, const ImportSource& source) {
    ElementList* target = &list;
    if (source.url && !source.url->isEmpty()) {
        const QString url = *source.url;
        QFuture<ImportFile::FileContent> reading =
            ImportHttp::isWebAddress(url) ? ImportHttp::readWebAddress(url) : ImportFile::readLocalFile(url);
        return reading
            .then(QCoreApplication::instance(),
                  [target, source](ImportFile::FileContent read) {
                      if (read.archive) {
                          CanvasFolderProject::finishStoredProject(std::move(*read.archive), *target,
                                                                   nullptr);
                          return QtFuture::makeReadyFuture(ElementPtr());
                      }
                      return build(target, source, read);
                  })
            .unwrap();
    }
    return build(target, source, {});
}

QFuture<void> KXCanvasProject::addElementListToCanvas(const ImportHooks* hooks, CanvasDelegate& delegate,
                                                      const QStringList& urlList, const QImage& image,
                                                      const std::optional<QString>& svgXml) {
    std::vector<ImportSource> sources;
    for (const QString& url : urlList) sources.push_back({.url = url});
    if (!image.isNull()) sources.push_back({.image = image});
    if (svgXml) sources.push_back({.svgXml = svgXml});

    auto results = std::make_shared<ElementList>();
    QFuture<void> chain = QtFuture::makeReadyFuture();
    for (const ImportSource& source : sources) {
        // Each source waits for the one before, so the results keep the order of the sources.
        chain = chain
                    .then(QCoreApplication::instance(),
                          [results, source] {
                              return createElementPainter(*results, source)
                                  .then(QtFuture::Launch::Sync, [](ElementPtr) {});
                          })
                    .unwrap();
    }
    const std::optional<ImportHooks> screen = hooks ? std::optional<ImportHooks>(*hooks) : std::nullopt;
    QPointer<CanvasDelegate> canvas(&delegate);
    return chain
        .then(QCoreApplication::instance(),
              [results, screen, canvas] {
                  if (results->empty()) {
                      if (screen && screen->showNotSupported) screen->showNotSupported();
                      return QtFuture::makeReadyFuture();
                  }
                  if (!canvas) return QtFuture::makeReadyFuture();
                  // Placing a large drawing writes every record it holds; the ratio is read once
                  // for them, here, where the windows may be read, and the worker takes it along.
                  DisplayMetrics::PinnedRatio pinned;
                  ElementPtr element = ElementGroupPainter::createGroupIfNeed(*results);
                  const QRectF bounds = element->elementsBounds().value_or(QRectF());
                  const double limit = UnitNumEx::toDpFromMm(tqCanvasKeys.importTipMaxSize());
                  const QRectF origin(0, 0, bounds.width(), bounds.height());
                  const ElementPainter& made = *element;
                  if (typeid(made) != typeid(ElementGroupPainter)) {
                      element->updateBoundsTo(origin);
                      addPlaced(element, bounds, limit, screen, canvas);
                      return QtFuture::makeReadyFuture();
                  }
                  // Moving every member of a large drawing held the window for a second: the worker
                  // does it, while no one but this import holds the members.
                  const double ratio = DisplayMetrics::devicePixelRatio();
                  auto placed = std::make_shared<bool>(false);
                  return ProjectWorker::run(kPlaceWork,
                                            [element, origin, placed] {
                                                *placed = placeOffThread(
                                                    static_cast<ElementGroupPainter&>(*element), origin);
                                            })
                      .then(QCoreApplication::instance(),
                            [element, bounds, limit, origin, ratio, placed, screen, canvas] {
                                if (!*placed) {
                                    DisplayMetrics::PinnedRatio pinnedHere(ratio);
                                    element->updateBoundsTo(origin);
                                }
                                addPlaced(element, bounds, limit, screen, canvas);
                            });
              })
        .unwrap();
}

}  // namespace kx
