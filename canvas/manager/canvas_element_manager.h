#pragma once

#include <QPainter>
#include <QRegion>
#include <memory>
#include <optional>

#include "canvas/element/element_painter.h"
#include "canvas/element/paint_property.h"
#include "canvas/manager/canvas_arrange_types.h"
#include "canvas/manager/element_scene_index.h"
#include "canvas/manager/moved_alike.h"
#include "foundation/undo/undo_type.h"

namespace kx {

class CanvasDelegate;
class CanvasElementControlManager;
class ElementGroupPainter;
class ElementSelectComponent;
class ElementPictureCache;
struct PointerEvent;

// The ordered element list of one canvas (index 0 painted first) and every change of it; each
// change tells the canvas listeners and records exactly one undo step.
class CanvasElementManager {
public:
    explicit CanvasElementManager(CanvasDelegate* canvasDelegate);
    ~CanvasElementManager();

    CanvasDelegate* canvasDelegate() const { return canvasDelegate_; }
    CanvasElementControlManager& canvasElementControlManager();

    const ElementList& elements() const { return elements_; }
    ElementList& beforeElements() { return beforeElements_; }
    // Overlays above the selection, never saved; their users may clear the list directly.
    ElementList& afterElements() { return afterElements_; }

    // Only elements meeting the dirty area (view coordinates; empty for the whole canvas) are drawn.
    void paintElements(QPainter& canvas, const PaintMeta& paintMeta, const QRegion& dirty = {});
    // One element for the screen: a costly one from its picture.
    void paintElement(QPainter& canvas, const ElementPtr& element, const PaintMeta& paintMeta);
    // The selected elements again above the others; within a frame of paintElements only those under
    // its repainted parts.
    void paintSelectedAgain(QPainter& canvas, const ElementList& selected, const PaintMeta& paintMeta);
    // A change of the list: where the elements lie is found anew.
    void elementsChanged();
    // A change of the selection: where the selected elements lie is found anew.
    void selectionChanged();
    // A change of one element: only what it touches follows. `shift` tells a move that changed
    // nothing else, by how much.
    void elementPropertyChanged(const ElementPtr& element, PropertyType type,
                                const std::optional<QPointF>& shift = std::nullopt);
    // How many members' bounds the runs have summed so far.
    quint64 runChildrenSummed() const;
    // Elements whose outline a search (a tap, the marquee) has tested so far.
    quint64 findElementOutlineTests() const { return findElementOutlineTests_; }
    // The groups, never on the canvas, whose pictures show many loose elements or the selection at once.
    const ElementList& pictureRuns() const { return runs_; }
    ElementPictureCache& pictureCache();
    void handleElementEvent(const PointerEvent& event);

    void addElement(const ElementPtr& element);
    void addElementList(const ElementList& list, std::optional<QPointF> offset = std::nullopt);
    bool addAfterElement(const ElementPtr& element);
    void removeElementList(const ElementList& list);
    ElementList removeElementListFromTop(const ElementList& list);
    void replaceElementList(const ElementList& oldList, const ElementList& newList);
    void resetElementList(ElementList list, bool showRect = false);
    void copyElement(const ElementPtr& element);
    void copyElementList(const ElementList& list, std::optional<QPointF> offset = std::nullopt);
    void groupElement(const ElementList& list);
    void ungroupElement(const ElementPtr& element);
    void alignElement(const std::shared_ptr<ElementSelectComponent>& selection, CanvasAlignType type);
    void averageElement(const std::shared_ptr<ElementSelectComponent>& selection, CanvasAverageType type);
    void arrangeElement(const std::shared_ptr<ElementSelectComponent>& selection, CanvasArrangeType type);
    void arrangeElementList(const ElementList& list, CanvasArrangeType type);
    bool canArrangeElement(const ElementPtr& target, CanvasArrangeType type);

    void resetSelectElement(const ElementList& list);
    void clearSelectedElement() { resetSelectElement({}); }
    void addSelectElement(const ElementPtr& element);
    void removeSelectElement(const ElementPtr& element);
    void selectAllElement();
    void updateSelectComponentPaintProperty();

    bool isSelectedElement();
    int selectedElementCount();
    std::shared_ptr<ElementSelectComponent> elementSelectComponent();
    ElementPtr selectedElement();
    // Empty when nothing is selected.
    ElementList getAllSelectedElement();
    bool isElementSelected(const ElementPtr& element);
    bool isSelectedGroupElements();
    bool isSelectedGroupPainter();
    std::optional<QRectF> allElementsBounds() const;
    ElementList allSingleElements() const;
    ElementList findElement(std::optional<QPointF> point, std::optional<QRectF> rect = std::nullopt) const;
    std::shared_ptr<ElementGroupPainter> findElementGroupPainter(const ElementPainter* element) const;
    QString toStringShort();

private:
    void dispatchListChanged(const ElementList& before, const ElementList& after, const ElementList& changed,
                             UndoType type);
    void resetElementListFrom(const ElementList& from, const ElementList& to);
    void attachAll(const ElementList& list);
    static void detachAll(const ElementList& list);
    bool isTopLevel(const ElementPtr& element) const;
    // The runs' members follow the list's shown elements and the selection; their bounds follow the
    // elements changed since the last frame.
    void refreshRuns();
    static ElementList shownOnCanvas(const ElementList& list);
    // By how much every member of the run moved since the last frame, when that is all they did.
    std::optional<QPointF> movedSinceFrame(const ElementGroupPainter& run) const;
    // `copied`: how many members the selection's run had, when they were pasted in place and the
    // selection is now their copies (the list's shown elements then are, or end with, the copies).
    void refreshRun(const ElementPtr& run, const ElementList& list, std::optional<size_t> copied = std::nullopt);
    // Whether the element meets the scene under the parts being repainted (while paintElements runs).
    bool meetsRepainted(const ElementPainter& element) const;
    enum class RunDrawn { no, fromPicture, awaitingPicture };
    RunDrawn paintRun(QPainter& canvas, const ElementPtr& run, const ElementList& list,
                      ElementSceneIndex& index, const PaintMeta& paintMeta);

    CanvasDelegate* canvasDelegate_;
    std::unique_ptr<CanvasElementControlManager> controlManager_;
    std::unique_ptr<ElementPictureCache> pictureCache_;
    ElementList beforeElements_;
    ElementList elements_;
    ElementList afterElements_;
    ElementSceneIndex elementsIndex_;
    ElementSceneIndex selectionIndex_;
    // The loose elements, then the selection.
    ElementList runs_;
    bool looseStale_ = true;
    bool selectionStale_ = true;
    // Changed since the last frame; too many and the runs' bounds are summed again.
    ElementList changedSinceFrame_;
    bool boundsStale_ = false;
    // Every element's change since the last frame in order, while each was a move: when the run's
    // members all moved alike, its bounds move by as much.
    std::optional<std::vector<MemberChange>> movesSinceFrame_ = std::vector<MemberChange>{};
    // A paste in place since the last frame, before anything else changed: each copy draws exactly
    // what its original draws when the original says so (copyDrawsAlike).
    struct PastedInPlace {
        ElementList originals;
        ElementList copies;
    };
    std::optional<PastedInPlace> pastedInPlace_;
    // This frame showed every loose element at its place from their picture.
    bool looseFromPicture_ = false;
    // The scene under the parts of the canvas being repainted, while paintElements runs.
    std::optional<std::vector<QRectF>> paintingVisible_;
    mutable quint64 findElementOutlineTests_ = 0;
};

}  // namespace kx
