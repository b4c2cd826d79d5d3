#include "project/element/kx_element_mixin.h"

#include <QPromise>
#include <bit>
#include <numbers>

#include "canvas/core/canvas_delegate.h"
#include "canvas/element/element_group_painter.h"
#include "canvas/manager/canvas_element_manager.h"
#include "canvas/manager/canvas_undo_manager.h"
#include "foundation/log/l.h"
#include "foundation/units/unit_num_ex.h"
#include "project/element/kx_element_state_stack.h"

namespace kx {

namespace {

constexpr double kDegToRad = std::numbers::pi / 180;
constexpr double kRadToDeg = 180 / std::numbers::pi;
// Cut lines show in purple (Material purple 500) whatever their own colour.
const QColor kCutColor = QColor::fromRgb(0x9C, 0x27, 0xB0);
thread_local int recordWrites = 0;

QColor colorOr(const std::optional<QString>& hex) {
    if (!hex) return Qt::black;
    try {
        return ColorEx::fromHex(*hex);
    } catch (const std::exception&) {
        // A damaged colour in a project must not stop the element from drawing.
        return Qt::black;
    }
}

}  // namespace

QFuture<void> readyVoidFuture() {
    QPromise<void> promise;
    promise.start();
    promise.finish();
    return promise.future();
}

KXElementMixin::KXElementMixin() {
    elementPaint_.isAntiAlias = true;
    elementPaint_.strokeCap = Qt::RoundCap;
    elementPaint_.strokeJoin = Qt::RoundJoin;
}

QFuture<void> KXElementMixin::initElementFromBean(ElementBean bean) {
    bindElementBean(std::move(bean));
    return parseDataFromBean();
}

void KXElementMixin::bindElementBean(ElementBean bean) {
    elementBean_ = std::move(bean);
    beforeRestoreOnInit();
    restorePropertyFromBean();
}

void KXElementMixin::restorePropertyFromBean() {
    ElementPainter& element = painter();
    if (const ElementBean* bean = elementBean()) {
        // The record's flags are always present once read; a missing name or uuid keeps the state's.
        PaintState state = element.paintState();
        state.isVisible = bean->isVisible;
        state.isLockOperate = bean->isLock;
        if (bean->name) state.elementName = bean->name;
        if (bean->uuid) state.elementUuid = *bean->uuid;
        element.setPaintState(state);
    }
    // Only an element without a record needs a blank one: a new record reads the store.
    std::optional<ElementBean> blank;
    if (!elementBean()) blank.emplace();
    const ElementBean& bean = elementBean() ? *elementBean() : *blank;
    PaintProperty property = element.paintProperty().value_or(PaintProperty());
    auto dp = [](const std::optional<double>& mm) { return mm ? UnitNumEx::toDpFromMm(*mm) : 0.0; };
    property.left = dp(bean.left);
    property.top = dp(bean.top);
    property.width = dp(bean.width);
    property.height = dp(bean.height);
    property.angle = bean.angle.value_or(0) * kDegToRad;
    property.scaleX = bean.scaleX.value_or(1);
    property.scaleY = bean.scaleY.value_or(1);
    property.flipX = bean.flipX;
    property.flipY = bean.flipY;
    property.skewX = bean.skewX.value_or(0) * kDegToRad;
    property.skewY = bean.skewY.value_or(0) * kDegToRad;
    // Announced by the caller's parse; writing back now would round the record's values.
    restoring_ = true;
    element.setPaintProperty(property);
    restoring_ = false;
}

int KXElementMixin::recordsWrittenOnThisThread() {
    return recordWrites;
}

void KXElementMixin::savePropertyToBean() {
    ElementBean* bean = elementBean();
    if (!bean) return;
    ++recordWrites;
    const ElementPainter& element = painter();
    if (const auto& p = element.paintProperty()) {
        // A number the record holds stays while it is still what the painter shows: millimetres and
        // degrees do not all come back the same through logical pixels and radians, and a record
        // rewritten from its own element (each time a project is opened) would drift a digit.
        const UnitNumEx::MmDp units;
        const auto mm = [&](std::optional<double>& field, double dp) {
            if (!field || units.toDp(*field) != dp) field = units.toMm(dp);
        };
        const auto degrees = [](std::optional<double>& field, double radians) {
            if (!field || *field * kDegToRad != radians) field = radians * kRadToDeg;
        };
        mm(bean->left, p->left);
        mm(bean->top, p->top);
        mm(bean->width, p->width);
        mm(bean->height, p->height);
        degrees(bean->angle, p->angle);
        degrees(bean->skewX, p->skewX);
        degrees(bean->skewY, p->skewY);
        bean->scaleX = p->scaleX;
        bean->scaleY = p->scaleY;
        bean->flipX = p->flipX;
        bean->flipY = p->flipY;
    } else {
        bean->left.reset();
        bean->top.reset();
        bean->width.reset();
        bean->height.reset();
    }
    const PaintState& state = element.paintState();
    bean->isVisible = state.isVisible;
    bean->isLock = state.isLockOperate;
    // A move writes every member's record: names the record already shares are left alone, so
    // nothing but the geometry is written (a string assigned anew touches its shared count).
    const auto same = [](const std::optional<QString>& held, const std::optional<QString>& now) {
        return held.has_value() == now.has_value() && (!held || held->isSharedWith(*now));
    };
    if (!same(bean->name, state.elementName)) bean->name = state.elementName;
    if (!bean->uuid || !bean->uuid->isSharedWith(state.elementUuid)) bean->uuid = state.elementUuid;
}

QFuture<void> KXElementMixin::parseDataFromBeanBase(PropertyType updateType) {
    ElementPainter& element = painter();
    const auto& property = element.paintProperty();
    const PropertyValue value = property ? PropertyValue(*property) : PropertyValue();
    element.dispatchSelfPaintPropertyChanged(value, value, updateType);
    return readyVoidFuture();
}

QFuture<void> KXElementMixin::wrapChangeElementBeanAction(const std::function<void(ElementBean&)>& action,
                                                          const ParseDataOptions& options,
                                                          UndoType undoType) {
    ElementPainter& element = painter();
    std::shared_ptr<ElementStateStack> before;
    if (undoType == UndoType::normal) before = element.createStateStack();
    if (elementBean_) {
        if (action) action(*elementBean_);
        // Announced now, not when the rebuild ends: a picture's filter may take long, and a save or
        // the exit meanwhile must know the record changed. Without an action the caller wrote the
        // record itself, and the change is announced all the same.
        const auto& property = element.paintProperty();
        const PropertyValue value = property ? PropertyValue(*property) : PropertyValue();
        element.dispatchSelfPaintPropertyChanged(value, value, PropertyType::data);
    }
    std::weak_ptr<ElementPainter> weak = element.weak_from_this();
    return parseDataFromBean(options).then(QtFuture::Launch::Sync, [weak, before, options, undoType] {
        const ElementPtr self = weak.lock();
        if (!self) return;
        CanvasDelegate* delegate = self->canvasDelegate();
        if ((options.parseOriginData || options.parseCacheData) && delegate) {
            delegate->canvasElementManager().updateSelectComponentPaintProperty();
        }
        if (undoType == UndoType::normal) {
            auto after = self->createStateStack();
            if (delegate) delegate->canvasUndoManager().addUntoState(before, after);
        }
    });
}

const Paint& KXElementMixin::elementPaint() {
    const ElementBean* bean = elementBean();
    const bool stroke = bean && bean->paintStyle == 1;
    elementPaint_.style = stroke ? PaintingStyle::stroke : PaintingStyle::fill;
    elementPaint_.strokeWidth = UnitNumEx::toDpFromPx(1);
    if (stroke && bean->strokeWidth) elementPaint_.strokeWidth = *bean->strokeWidth;
    elementPaint_.color = bean ? colorOr(stroke ? bean->stroke : bean->fill) : QColor(Qt::black);
    if (bean && bean->isCut) elementPaint_.color = kCutColor;
    return elementPaint_;
}

void KXElementMixin::mixinPaintingSelfBefore() {
    if (!elementBean()) return;
    PaintEx::setFrom(painter().paint, elementPaint());
}

void KXElementMixin::mixinPaintPropertyChanged(PropertyType type) {
    if (restoring_) return;
    if (type == PropertyType::paint) {
        // A restore puts back the record's own numbers with the geometry.
        if (ElementStateStack::isRestoring()) return;
        savePropertyToBean();
    } else if (type == PropertyType::state) {
        // Hiding or locking is the user's change too: a save must keep it.
        if (ElementBean* bean = elementBean()) {
            const PaintState& state = painter().paintState();
            bean->isVisible = state.isVisible;
            bean->isLock = state.isLockOperate;
        }
    }
}

namespace {

// The record's numbers that follow the geometry, in the order of their slots; the last slot says
// which are set.
constexpr std::optional<double> ElementBean::*kRecordGeometry[] = {
    &ElementBean::left,   &ElementBean::top,   &ElementBean::width,
    &ElementBean::height, &ElementBean::angle, &ElementBean::scaleX,
    &ElementBean::scaleY, &ElementBean::skewX, &ElementBean::skewY};
constexpr int kSetSlot = ElementPainter::kBoundNumbers - 1;
constexpr int kFlipXBit = std::size(kRecordGeometry);
constexpr int kFlipYBit = kFlipXBit + 1;
constexpr int kHasRecordBit = kFlipYBit + 1;
static_assert(kHasRecordBit < 64 && std::size(kRecordGeometry) < kSetSlot);

}  // namespace

void KXElementMixin::prefetchRecordGeometry() const {
    // Where the record's numbers lie in it, taken once from a record of our own: the record in
    // the element may be empty, and reading whether it is would wait on memory.
    static const auto [first, last] = [] {
        const ElementBean probe;
        const auto at = [&](const void* field) {
            return size_t(static_cast<const char*>(field) - reinterpret_cast<const char*>(&probe));
        };
        const std::initializer_list<size_t> fields = {at(&probe.left),   at(&probe.top),   at(&probe.width),
                                                      at(&probe.height), at(&probe.angle), at(&probe.scaleX),
                                                      at(&probe.scaleY), at(&probe.skewX), at(&probe.skewY),
                                                      at(&probe.flipX),  at(&probe.flipY)};
        return std::pair{std::min(fields), std::max(fields)};
    }();
    // The optional keeps its record at its start; were it elsewhere, these would only ask for the
    // wrong lines.
    const char* record = reinterpret_cast<const char*>(&elementBean_);
    for (size_t at = first; at <= last + 63; at += 64) __builtin_prefetch(record + at, 1);
    // Whether there is a record, and whether the element is being restored.
    __builtin_prefetch(record + sizeof elementBean_ - 1);
    __builtin_prefetch(&restoring_);
}

void KXElementMixin::saveRecordGeometry(ElementPainter::BoundNumbers& numbers) const {
    const ElementBean* bean = elementBean();
    if (!bean) return;
    quint64 set = quint64(1) << kHasRecordBit;
    for (int i = 0; i < int(std::size(kRecordGeometry)); ++i) {
        if (const auto& value = bean->*kRecordGeometry[i]) {
            numbers[i] = std::bit_cast<quint64>(*value);
            set |= quint64(1) << i;
        }
    }
    if (bean->flipX) set |= quint64(1) << kFlipXBit;
    if (bean->flipY) set |= quint64(1) << kFlipYBit;
    numbers[kSetSlot] = set;
}

void KXElementMixin::restoreRecordGeometry(const ElementPainter::BoundNumbers& numbers) {
    ElementBean* bean = elementBean();
    const quint64 set = numbers[kSetSlot];
    // A record that came or went in the meantime is not the one these numbers were taken from.
    if (!bean || !(set >> kHasRecordBit & 1)) return;
    for (int i = 0; i < int(std::size(kRecordGeometry)); ++i) {
        auto& value = bean->*kRecordGeometry[i];
        value = set >> i & 1 ? std::optional<double>(std::bit_cast<double>(numbers[i])) : std::nullopt;
    }
    bean->flipX = set >> kFlipXBit & 1;
    bean->flipY = set >> kFlipYBit & 1;
}

void KXElementMixin::mixinCopyInto(KXElementMixin& copy,
                                   const std::shared_ptr<ElementGroupPainter>& parent) const {
    if (!elementBean_) {
        copy.elementBean_.reset();
        return;
    }
    ElementBean bean = elementBean_->copyWithJson();
    bean.uuid = copy.painter().paintState().elementUuid;
    bean.groupId = parent ? std::optional<QString>(parent->paintState().elementUuid) : std::nullopt;
    bean.index.reset();
    copy.elementBean_ = std::move(bean);
}

std::shared_ptr<ElementStateStack> KXElementMixin::makeStateStack() const {
    return std::make_shared<KXElementStateStack>();
}

}  // namespace kx
