#include "project/element/kx_path_element.h"

#include <cstring>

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

namespace {

// The field a path of this kind is read from, when it is read from a text: it depends on nothing else.
const std::optional<QString>* sourceText(const ElementBean* bean) {
    if (!bean) return nullptr;
    if (bean->mtype == ElementKind::gcode) return &bean->data;
    if (bean->mtype == ElementKind::path) return &bean->path;
    return nullptr;
}

// Whether two paths share their data: a path changed in place detaches first.
bool sharesData(const QPainterPath& a, const QPainterPath& b) {
    static_assert(sizeof(QPainterPath) == sizeof(void*), "a QPainterPath is one pointer to its data");
    return std::memcmp(&a, &b, sizeof(QPainterPath)) == 0;
}

}  // namespace

QFuture<void> KXPathElement::parseDataFromBean(const ParseDataOptions&) {
    const ElementBean* bean = elementBean();
    const std::optional<QString>* text = sourceText(bean);
    const auto& property = paintProperty();
    const std::optional<double> fitWidth = property ? std::optional<double>(property->width) : std::nullopt;
    const std::optional<double> fitHeight = property ? std::optional<double>(property->height) : std::nullopt;
    // The very text (shared, so unchanged) fitted to the same size: the path is the one made from it.
    if (text && *text && path && readFrom_ && readFrom_->kind == bean->mtype &&
        readFrom_->text.isSharedWith(**text) && !readFrom_->text.isNull() && readFrom_->width == fitWidth &&
        readFrom_->height == fitHeight && sharesData(*path, readFrom_->made))
        return parseDataFromBeanBase(PropertyType::paint);
    std::optional<QPainterPath> built = createPathFromBean(bean);
    if (built) {
        const QRectF bounds = built->boundingRect();
        // An axis without extent (a line's height) keeps its size instead of being stretched.
        std::optional<double> width;
        std::optional<double> height;
        if (property && bounds.width() != 0) width = property->width;
        if (property && bounds.height() != 0) height = property->height;
        built = PathEx::moveToZero(*built, width, height);
    }
    path = built;
    readFrom_.reset();
    if (text && *text && path) readFrom_ = ReadFrom{bean->mtype, **text, fitWidth, fitHeight, *path};
    return parseDataFromBeanBase(PropertyType::paint);
}

ElementPtr KXPathElement::newOfSameKind() const {
    auto copy = std::make_shared<KXPathElement>();
    copy->path = path;
    copy->readFrom_ = readFrom_;
    return copy;
}

}  // namespace kx
