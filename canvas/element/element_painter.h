#pragma once

#include <QFuture>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVariant>
#include <array>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "canvas/element/paint_property.h"
#include "foundation/paint/paint.h"
#include "foundation/paint/paint_meta.h"

namespace kx {

class CanvasDelegate;
class CanvasViewBox;
class ElementPainter;
class ElementGroupPainter;
class ElementStateStack;

using ElementPtr = std::shared_ptr<ElementPainter>;
using ElementList = std::vector<ElementPtr>;
// What a change notice carries as old and new value: a geometry, a state, or the project
// model's own data.
using PropertyValue = std::variant<std::monostate, PaintProperty, PaintState, QVariant>;

// Everything drawn on the canvas.
class IPainter {
public:
    virtual ~IPainter() = default;
    virtual void painting(QPainter& canvas, const PaintMeta& paintMeta) = 0;
};

// One thing the user places on the canvas: its geometry, its state, its paint and the canvas it
// is attached to. Elements are shared (element list, selection, undo steps, project model).
class ElementPainter : public IPainter, public std::enable_shared_from_this<ElementPainter> {
public:
    // Control types asked about by the selection's controls.
    static constexpr int controlLock = 4;
    static constexpr int controlWidth = 6;
    static constexpr int controlHeight = 7;
    // Margin around small and line-like elements within which a probe still hits.
    static constexpr double hitMargin = 10;

    ElementPainter();
    ~ElementPainter() override;
    ElementPainter(const ElementPainter&) = delete;
    ElementPainter& operator=(const ElementPainter&) = delete;

    Paint paint;

    const PaintState& paintState() const { return paintState_; }
    void setPaintState(const PaintState& state);
    const std::optional<PaintProperty>& paintProperty() const { return paintProperty_; }
    virtual void setPaintProperty(const std::optional<PaintProperty>& property);

    bool isVisible() const { return paintState_.isVisible; }
    void setIsVisible(bool value);
    // Whether the canvas has the element at all: a hidden one is neither drawn nor hit, selected,
    // framed or burnt, so the engraver never works on what the user cannot see. The layer panel
    // still lists it, to show it again.
    bool isShownOnCanvas() const { return paintState_.isVisible; }
    bool isLockOperate() const { return paintState_.isLockOperate; }
    void setIsLockOperate(bool value);
    virtual bool isLockRatio() const { return paintState_.isLockRatio; }
    virtual void setIsLockRatio(bool value);

    CanvasDelegate* canvasDelegate() const;
    virtual void attachToCanvasDelegate(CanvasDelegate* delegate);
    virtual void detachFromCanvasDelegate();
    std::shared_ptr<ElementGroupPainter> parentGroupPainter();

    virtual void dispatchSelfPaintPropertyChanged(const PropertyValue& oldValue,
                                                  const PropertyValue& newValue, PropertyType type);
    virtual void dispatchSelfElementRawChanged() {}

    void painting(QPainter& canvas, const PaintMeta& paintMeta) override;
    // What drawing the element takes, in path elements (a picture's pixels count a sixteenth each):
    // the canvas draws a costly element from a picture instead of anew on every frame.
    virtual qint64 paintCost() const { return 1; }
    // What onPaintingSelf draws, with its data copied now, for a picture made on another thread under
    // the same transform. Empty when the element can only be drawn on the UI thread (text).
    virtual std::function<void(QPainter&)> paintingOffThread(const PaintMeta& paintMeta);
    virtual void onPaintingSelfBefore(const PaintMeta& paintMeta);
    virtual void onPaintingSelf(QPainter& canvas, const PaintMeta& paintMeta);
    // The selection outline; left out when the painting is not for the canvas.
    void paintPropertyRect(QPainter& canvas, const PaintMeta& paintMeta, Paint& outlinePaint);

    std::optional<QRectF> elementsBounds() const;
    // The paint property's own bounds (PaintProperty::paintBounds), kept beside elementsBounds' when
    // they are the same: a group sums them for all its members at every reset.
    std::optional<QRectF> paintPropertyBounds() const;
    bool hitTest(std::optional<QPointF> point, std::optional<QRectF> rect = std::nullopt) const;
    bool isVisibleInCanvasBox(const CanvasViewBox& viewBox) const;
    // The same for the visible scene rectangle computed once for a whole paint.
    bool isVisibleInSceneRect(const QRectF& visible) const;
    virtual bool containsElement(const ElementPainter* element) const { return element == this; }
    virtual ElementList getSingleElementList();
    virtual std::vector<std::shared_ptr<ElementGroupPainter>> getGroupPainterList() { return {}; }
    // A group's members; none for a single element. Asked of every member of a large edit, where a
    // cast costs more than the rest of the walk.
    virtual const ElementList* groupMembers() const { return nullptr; }
    virtual bool isElementSupportControl(int controlType) const;

    virtual void translateElement(const Matrix4& matrix);
    // Asks for the memory a change of this element's geometry reads and writes before the change
    // comes, so that a loop over many members (an arrow key on a large group) does not wait on each
    // part of each member in turn. It reads the element's first line: ask for that one first.
    virtual void prefetchForChange() const;
    // Asks for the element's first line, where its type lies, and for its counts, which make_shared
    // puts just before it: a walk over many elements (a large group's members) reads both of each.
    static void prefetchFirstLine(const ElementPainter* element) {
        if (!element) return;
        const char* at = reinterpret_cast<const char*>(element);
        __builtin_prefetch(at, 1);
        __builtin_prefetch(at - 16, 1);
    }
    // For a walk over a list at `i`: asks for the first line of the element some way ahead.
    static void prefetchAhead(const ElementList& list, std::size_t i) {
        if (i + kFirstLineAhead < list.size()) prefetchFirstLine(list[i + kFirstLineAhead].get());
    }
    // How many members ahead a walk asks for an element's first line.
    static constexpr std::size_t kFirstLineAhead = 16;
    virtual void rotateElement(const Matrix4& matrix, bool absolute);
    void rotateBy(double angle);
    virtual void scaleElement(std::optional<QPointF> anchor = std::nullopt, double sx = 1, double sy = 1);
    void onlyScaleSelfElement(double sx, double sy);
    virtual void scaleElementWithCenter(const Matrix4& matrix);
    virtual void flipElementWithScale(std::optional<QPointF> anchor, bool flipX, bool flipY);
    void updateBoundsTo(const QRectF& rect);
    // The two steps updateBoundsTo takes: a scale about the bounds' top-left, then a move; none
    // without a paint property. A large group's members can so be placed one at a time.
    struct BoundsSteps {
        Matrix4 scale;
        Matrix4 move;
    };
    std::optional<BoundsSteps> stepsToBounds(const QRectF& rect) const;

    // Without a template the copy is of this element's own kind.
    virtual ElementPtr copyElement(const std::shared_ptr<ElementGroupPainter>& parent = nullptr,
                                   const ElementPtr& templ = nullptr);
    // Whether copyElement may run on a worker thread, with the display ratio pinned there, while
    // nothing changes the element: it then reads nothing that belongs to the UI thread.
    virtual bool copiesOffThread() const { return false; }
    // Whether the copy copyElement makes draws exactly what this element draws now, from the moment
    // it is made.
    virtual bool copyDrawsAlike() const { return false; }
    virtual std::shared_ptr<ElementStateStack> createStateStack();
    // Numbers the element keeps beside its paint property that follow it (the project model's copy
    // of its geometry in its record). Undo keeps them with the property and puts the very bits back,
    // since deriving them again from the property need not give the bits they had. Unused ones stay 0.
    static constexpr int kBoundNumbers = 12;
    using BoundNumbers = std::array<quint64, kBoundNumbers>;
    virtual void saveBoundNumbers(BoundNumbers&) const {}
    virtual void restoreBoundNumbers(const BoundNumbers&) {}

    virtual std::optional<QPainterPath> elementOutputPath() const { return std::nullopt; }
    virtual std::vector<QPainterPath> elementOutputPathList() const;
    std::optional<QPainterPath> transformElementOperatePath(const std::optional<QPainterPath>& path) const;
    // RGBA8888 (what the native library reads); a null image without bounds or when the bounds
    // exceed what can sensibly be rasterised.
    QImage elementOutputImage();
    QFuture<QImage> elementOutputImageScale(double scale);
    // The element drawn within the scene rectangle (sides of 1 or less count as 1) at the scale.
    QImage rasterizeWithin(const QRectF& bounds, double scale, const AnnotationMeta& note);
    // The scene rectangle rasterizeWithin draws for these bounds; none (logged) when its picture
    // would be too large to hold.
    static std::optional<QRectF> rasterSource(const QRectF& bounds, double scale);

    virtual QString toString() const;

protected:
    // Changes a copy of the property and assigns it, then tells the raw-changed hook.
    void changeProperty(const std::function<void(PaintProperty&)>& change);
    static void resetPaint(Paint& paint);
    virtual ElementPtr newOfSameKind() const { return std::make_shared<ElementPainter>(); }

private:
    PaintState paintState_;
    std::optional<PaintProperty> paintProperty_;
    // The bounds derived from the property, kept while the property stays the same: the canvas asks
    // every element for them on every frame.
    struct BoundsCache {
        PaintProperty property;
        bool exact = false;
        QRectF bounds;
    };
    mutable std::optional<BoundsCache> boundsCache_;
    // A QObject pointer so the canvas may go first; it clears itself then.
    QPointer<QObject> canvasDelegate_;
};

}  // namespace kx
