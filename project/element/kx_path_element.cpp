#include "project/element/kx_path_element.h"

#include "foundation/geometry/path_ex.h"
#include "foundation/units/unit_num_ex.h"
#include "project/shape/path_from_bean.h"

namespace kx {

std::optional<QPainterPath> KXPathElement::createPathFromBean(const ElementBean* bean) {
    static const ShapePathServices services = ShapePathServices::standard();
    return kx::createPathFromBean(bean, services);
}

void KXPathElement::beforeRestoreOnInit() {
    ElementBean* bean = elementBean();
    if (!bean || (bean->width && bean->height)) return;
    // Imported paths come without a size; the path's own extent is the element's.
    const auto path = createPathFromBean(bean);
    const QRectF bounds = path ? path->boundingRect() : QRectF();
    if (!bean->width) bean->width = UnitNumEx::toMmFromDp(bounds.width());
    if (!bean->height) bean->height = UnitNumEx::toMmFromDp(bounds.height());
}

QFuture<void> KXPathElement::parseDataFromBean(const ParseDataOptions&) {
    std::optional<QPainterPath> built = createPathFromBean(elementBean());
    if (built) {
        const auto& property = paintProperty();
        const QRectF bounds = built->boundingRect();
        // An axis without extent (a line's height) keeps its size instead of being stretched.
        std::optional<double> width;
        std::optional<double> height;
        if (property && bounds.width() != 0) width = property->width;
        if (property && bounds.height() != 0) height = property->height;
        built = PathEx::moveToZero(*built, width, height);
    }
    path = built;
    return parseDataFromBeanBase(PropertyType::paint);
}

ElementPtr KXPathElement::newOfSameKind() const {
    auto copy = std::make_shared<KXPathElement>();
    copy->path = path;
    return copy;
}

}  // namespace kx
