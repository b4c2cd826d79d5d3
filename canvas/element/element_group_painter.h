#pragma once

#include <algorithm>

#include "canvas/element/element_painter.h"

namespace kx {

class ElementPictureCache;

// A group of elements; its property is the axis-aligned union of its children's bounds.
class ElementGroupPainter : public ElementPainter {
public:
    // None for an empty list, the element itself for one, else a new group of them.
    static ElementPtr createGroupIfNeed(const ElementList& list);
    static std::shared_ptr<ElementGroupPainter> createGroup(const ElementList& list);

    const ElementList& children() const { return children_; }
    const ElementList* groupMembers() const override { return &children_; }
    void resetChildren(ElementList list);
    virtual void updatePaintPropertyFromChildren();

    void painting(QPainter& canvas, const PaintMeta& paintMeta) override;
    // The children's together, kept while the children stay: the canvas asks on every frame.
    qint64 paintCost() const override;
    void attachToCanvasDelegate(CanvasDelegate* delegate) override;
    void detachFromCanvasDelegate() override;
    bool containsElement(const ElementPainter* element) const override;
    ElementList getSingleElementList() override;
    std::vector<std::shared_ptr<ElementGroupPainter>> getGroupPainterList() override;

    void translateElement(const Matrix4& matrix) override;
    void rotateElement(const Matrix4& matrix, bool absolute) override;
    void scaleElement(std::optional<QPointF> anchor = std::nullopt, double sx = 1, double sy = 1) override;
    // The group's own part of scaleElement; answers the matrix each child is then scaled with
    // (scaleElementWithCenter), so a large group's children can be scaled a slice at a time.
    Matrix4 scaleOwnProperty(std::optional<QPointF> anchor, double sx, double sy);
    // That matrix for a group whose property is `property` before the scale.
    static Matrix4 ownScaleMatrix(const std::optional<PaintProperty>& property, std::optional<QPointF> anchor,
                                  double sx, double sy);
    void scaleElementWithCenter(const Matrix4& matrix) override;

    ElementPtr copyElement(const std::shared_ptr<ElementGroupPainter>& parent = nullptr,
                           const ElementPtr& templ = nullptr) override;
    bool copyDrawsAlike() const override {
        return std::all_of(children_.begin(), children_.end(),
                           [](const ElementPtr& child) { return child && child->copyDrawsAlike(); });
    }
    // From this many members on, all copied apart from the UI thread, a copy shares them out.
    static constexpr size_t kCopyApartFrom = 4096;
    std::vector<QPainterPath> elementOutputPathList() const override;
    QString toString() const override;

protected:
    ElementPtr newOfSameKind() const override { return std::make_shared<ElementGroupPainter>(); }
    ElementList children_;

private:
    // Copies the members into `copies` on the pool's free threads and this one together.
    void copyApart(const std::shared_ptr<ElementGroupPainter>& copy, ElementList& copies) const;
    // Where the members' pictures are kept, to ask ahead for their part of a change; none when the
    // group is on no canvas.
    const ElementPictureCache* pictureCache() const;

    struct CostMemo {
        ElementList::size_type count = 0;
        qint64 cost = 0;
    };
    mutable std::optional<CostMemo> costMemo_;
};

}  // namespace kx
