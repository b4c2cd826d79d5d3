/*
 * Builds an image element from a picture, directly when it fits the import limit and in two steps
 * when it does not. A fitting picture is filtered first and then parsed into its element. A larger
 * one is drawn by a temporary element that is scaled down, and its output becomes the source of
 * the element returned. Either way the future answers only after the final element's data is
 * parsed.
 */
#include "project/import/import_picture.h"

#include <QCoreApplication>
#include <QPromise>

#include "foundation/log/l.h"
#include "foundation/units/unit_num_ex.h"
#include "image_tools/filter/image_handle.h"
#include "project/bean/element_kind.h"
#include "project/element/kx_image_element.h"
#include "project/io/kx_canvas_project.h"
#include "project/product/tq_canvas_keys.h"

namespace kx::ImportPicture {

namespace {

// Width is read as millimetres, so the scale cancels that conversion. If 1 mm were 4 dp, w = 200
// would give 200 / 800 = 0.25, and 200 mm at that scale shows as 200 dp. Zero sizes would divide
// zero by zero, so the picture must not be null.
void setPixelSize(ElementBean& bean, double w, double h) {
    bean.width = w;
    bean.height = h;
    bean.scaleX = w / UnitNumEx::toDpFromMm(w);
    bean.scaleY = h / UnitNumEx::toDpFromMm(h);
}

}  // namespace

QFuture<ElementPtr> createImageElement(const QImage& picture, std::optional<qint64> mtype) {
    const double w = picture.width();
    const double h = picture.height();
    ElementBean bean;
    bean.mtype = mtype.value_or(ElementKind::bitmap);
    bean.imageFilter = 1;
    setPixelSize(bean, w, h);
    if (bean.mtype == ElementKind::barcode) bean.paintStyle = 0;
    auto first = std::dynamic_pointer_cast<KXImageElement>(KXCanvasProject::parseElementBean(bean));
    // Null covers both a record that could not be parsed and an element of another class.
    if (!first) return QtFuture::makeReadyFuture(ElementPtr());
    const double limit = tqCanvasKeys.importTipMaxSize() * 20;
    L::d(QStringLiteral("old width:%1 height:%2 maxSize:%3").arg(w).arg(h).arg(limit));
    // Both sides must fit; a side equal to the limit still does.
    if (w <= limit && h <= limit) {
        auto grey = ImageHandle::grayImageShader(ImageMeta::fromImage(picture), 0, 0, false);
        // Answered once the picture is shown: what the caller draws of the element right away (a
        // layer row's thumbnail) would otherwise be blank.
        QFuture<ElementPtr> made =
            grey.future()
                .then(QCoreApplication::instance(),
                      [first](const ImageMeta& grey) {
                          first->originalImage = grey.image;
                          return first->parseDataFromBean({.parseCacheData = true});
                      })
                .unwrap()
                .then(QtFuture::Launch::Sync, [first]() -> ElementPtr { return first; });
        grey.start();
        return made;
    }
    // Too many pixels to keep: draw the picture once at the limit and keep that instead.
    const double s = std::min(limit / w, limit / h);
    first->originalImage = picture;
    first->elementBean()->imageFilter = 3;
    return first->parseDataFromBean({.parseCacheData = true})
        .then(QCoreApplication::instance(),
              [first, bean, w, h, s]() mutable -> QFuture<ElementPtr> {
                  // Scaling waits for the parse and must precede elementOutputImage below, which
                  // supplies the reduced picture.
                  first->scaleElement(std::nullopt, s, s);
                  // The smaller ratio keeps the proportions: 8000 by 2000 under a limit of 4000
                  // gives s = min(0.5, 2) = 0.5, hence 4000 by 1000.
                  setPixelSize(bean, w * s, h * s);
                  L::d(QStringLiteral("new width:%1 height:%2").arg(*bean.width).arg(*bean.height));
                  auto second =
                      std::static_pointer_cast<KXImageElement>(KXCanvasProject::parseElementBean(bean));
                  second->originalImage = first->elementOutputImage();
                  second->elementBean()->imageFilter = 1;
                  return second->parseDataFromBean({.parseCacheData = true})
                      .then(QtFuture::Launch::Sync, [second]() -> ElementPtr { return second; });
              })
        .unwrap();
}

}  // namespace kx::ImportPicture
