#pragma once

#include <QFuture>
#include <functional>
#include <optional>

#include "canvas/element/element_painter.h"
#include "canvas/element/element_state_stack.h"
#include "foundation/paint/paint.h"
#include "foundation/undo/undo_type.h"
#include "project/bean/element_bean.h"

namespace kx {

class TqNativeImageHandle;

// What a re-parse of the record should rebuild besides the drawing.
struct ParseDataOptions {
    // Re-read the source content (picture, text size) from the record.
    bool parseOriginData = false;
    // Re-derive what is drawn from the source (the image filter).
    bool parseCacheData = false;
    TqNativeImageHandle* nativeApi = nullptr;
};

// Binds a canvas painter to its saved record: the record holds content and style, the painter's
// geometry is written back into the record on every change. The element classes inherit it next
// to their canvas painter (see KXElement below).
class KXElementMixin {
public:
    virtual ~KXElementMixin() = default;

    virtual ElementPainter& painter() = 0;
    const ElementPainter& painter() const { return const_cast<KXElementMixin*>(this)->painter(); }

    ElementBean* elementBean() { return elementBean_ ? &*elementBean_ : nullptr; }
    const ElementBean* elementBean() const { return elementBean_ ? &*elementBean_ : nullptr; }
    void setElementBean(std::optional<ElementBean> bean) { elementBean_ = std::move(bean); }

    QFuture<void> initElementFromBean(ElementBean bean);
    // The first half of initElementFromBean: the record and its geometry, nothing rebuilt yet.
    void bindElementBean(ElementBean bean);
    void restorePropertyFromBean();
    // Virtual only so a test can count the writes one action makes.
    virtual void savePropertyToBean();
    // The records written on the calling thread so far, for tests that count where an action's
    // writes happen.
    static int recordsWrittenOnThisThread();
    // Rebuilds what the element draws from its record; completes when that is done.
    virtual QFuture<void> parseDataFromBean(const ParseDataOptions& options = {}) = 0;
    // One undoable change of the record: the action changes it, the element is rebuilt from it.
    // The road of every change to a record: the change is announced before the rebuild starts,
    // also when the caller wrote the record itself and gives no action.
    QFuture<void> wrapChangeElementBeanAction(const std::function<void(ElementBean&)>& action,
                                              const ParseDataOptions& options = {},
                                              UndoType undoType = UndoType::normal);
    // The element's own paint, set from the record.
    const Paint& elementPaint();
    // The record's geometry as the element's bound numbers, for undo.
    void saveRecordGeometry(ElementPainter::BoundNumbers& numbers) const;
    // Asks for what writing the geometry into the record reads and writes (see
    // ElementPainter::prefetchForChange).
    void prefetchRecordGeometry() const;
    void restoreRecordGeometry(const ElementPainter::BoundNumbers& numbers);

protected:
    KXElementMixin();
    // The common last step of every parse: announces the current geometry with the type, which
    // for paint writes it into the record.
    QFuture<void> parseDataFromBeanBase(PropertyType updateType = PropertyType::paint);
    // Painter hooks shared by the three element classes.
    void mixinPaintingSelfBefore();
    void mixinPaintPropertyChanged(PropertyType type);
    // The copy's record: a deep copy with a new identity, placed in the parent's group.
    void mixinCopyInto(KXElementMixin& copy, const std::shared_ptr<ElementGroupPainter>& parent) const;
    // Lets a preparation step fill the record before the geometry is taken from it.
    virtual void beforeRestoreOnInit() {}
    // The kind of undo snapshot this element needs.
    virtual std::shared_ptr<ElementStateStack> makeStateStack() const;

private:
    std::optional<ElementBean> elementBean_;
    Paint elementPaint_;
    bool restoring_ = false;
};

QFuture<void> readyVoidFuture();

// The mixin applied to a canvas painter: routes the painter's hooks through the record.
template <class Painter>
class KXElement : public Painter, public KXElementMixin {
public:
    ElementPainter& painter() override { return *this; }

    void onPaintingSelfBefore(const PaintMeta& paintMeta) override {
        Painter::onPaintingSelfBefore(paintMeta);
        mixinPaintingSelfBefore();
    }
    void dispatchSelfPaintPropertyChanged(const PropertyValue& oldValue, const PropertyValue& newValue,
                                          PropertyType type) override {
        mixinPaintPropertyChanged(type);
        Painter::dispatchSelfPaintPropertyChanged(oldValue, newValue, type);
    }
    void dispatchSelfElementRawChanged() override { savePropertyToBean(); }
    void prefetchForChange() const override {
        Painter::prefetchForChange();
        prefetchRecordGeometry();
    }
    void saveBoundNumbers(ElementPainter::BoundNumbers& numbers) const override {
        saveRecordGeometry(numbers);
    }
    void restoreBoundNumbers(const ElementPainter::BoundNumbers& numbers) override {
        restoreRecordGeometry(numbers);
    }

    ElementPtr copyElement(const std::shared_ptr<ElementGroupPainter>& parent = nullptr,
                           const ElementPtr& templ = nullptr) override {
        ElementPtr copy = Painter::copyElement(parent, templ ? templ : this->newOfSameKind());
        if (auto* bound = dynamic_cast<KXElementMixin*>(copy.get())) {
            mixinCopyInto(*bound, parent);
            bound->parseDataFromBean();
        }
        return copy;
    }

    std::shared_ptr<ElementStateStack> createStateStack() override {
        auto stack = makeStateStack();
        stack->saveFrom(this->shared_from_this());
        return stack;
    }
};

}  // namespace kx
