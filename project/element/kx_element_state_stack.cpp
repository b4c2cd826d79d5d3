/*
 * Snapshots the records of elements, and the pictures of image elements, on top of what the base
 * stack keeps, and puts them back for undo and redo. There are two ways back: restore() replays a
 * whole snapshot, while addChangedParts compares two snapshots and files only the entries that
 * differ, the earlier side for undo and the later for redo. Both ways put pictures before records
 * and start an interrupted filter again last, because the filter works from the restored record.
 */
#include "project/element/kx_element_state_stack.h"

#include <unordered_map>

#include "project/element/kx_image_element.h"

namespace kx {

namespace {

void putBean(const ElementPtr& element, const std::optional<ElementBean>& bean) {
    auto* bound = dynamic_cast<KXElementMixin*>(element.get());
    if (!bound) return;
    // A copy, so redoing after a later edit still finds the snapshot as it was taken.
    bound->setElementBean(bean ? std::optional<ElementBean>(bean->copyWithJson()) : std::nullopt);
    // The default options ask for neither the source picture nor the filter result, which is why
    // pictures are put back separately and refilter exists.
    bound->parseDataFromBean();
}

void putPictures(const KXImageElementStateStack::Pictures& pictures) {
    // The cast holds because KXImageElementStateStack::save makes an entry only after a
    // dynamic_cast to this type succeeded.
    auto* image = static_cast<KXImageElement*>(pictures.element.get());
    image->setPictures(pictures.originalImage, pictures.image);
}

// Holds the element by shared pointer, so it can still be put back after the canvas has let go of
// it.
class BeanPart : public ElementStateChange::Part {
public:
    BeanPart(ElementPtr element, std::optional<ElementBean> bean)
        : element_(std::move(element)), bean_(std::move(bean)) {}
    void restore() const override { putBean(element_, bean_); }
    std::size_t heldBytes() const override { return sizeof(*this); }

private:
    ElementPtr element_;
    std::optional<ElementBean> bean_;
};

class PicturesPart : public ElementStateChange::Part {
public:
    explicit PicturesPart(KXImageElementStateStack::Pictures pictures) : pictures_(std::move(pictures)) {}
    void restore() const override { putPictures(pictures_); }
    std::size_t heldBytes() const override {
        return sizeof(*this) + pictures_.originalImage.sizeInBytes() + pictures_.image.sizeInBytes();
    }

private:
    KXImageElementStateStack::Pictures pictures_;
};

void refilter(const KXImageElementStateStack::Pictures& pictures) {
    auto* image = static_cast<KXImageElement*>(pictures.element.get());
    image->parseDataFromBean({.parseCacheData = true, .nativeApi = pictures.nativeApi});
}

// After the record is back: the picture saved mid-run is filtered from it again.
class RefilterPart : public ElementStateChange::Part {
public:
    explicit RefilterPart(KXImageElementStateStack::Pictures pictures) : pictures_(std::move(pictures)) {}
    void restore() const override { refilter(pictures_); }
    // The images are left out here: a snapshot saved mid-run also files a PicturesPart, which
    // counts them already.
    std::size_t heldBytes() const override { return sizeof(*this); }

private:
    KXImageElementStateStack::Pictures pictures_;
};

// Records compared by their saved bits: a sign of zero counts as a change.
bool sameRecord(const std::optional<ElementBean>& a, const std::optional<ElementBean>& b) {
    if (a.has_value() != b.has_value()) return false;
    // Two missing records are equal; one missing record was settled above.
    return !a || a->fingerprint() == b->fingerprint();
}

// Each entry of `before` with its counterpart in `after` (the same element), or none.
template <class Entry, class ElementOf>
std::vector<std::pair<const Entry*, const Entry*>> pairUp(const std::vector<Entry>& before,
                                                          const std::vector<Entry>& after,
                                                          ElementOf elementOf) {
    // Matches by element address and keeps the order of `before`, then appends what only `after`
    // has. For before {A, B} and after {B, C} the result is (A, none), (B, B), (none, C). The
    // pairs point into both vectors, which must outlive them unchanged.
    std::unordered_map<const ElementPainter*, const Entry*> later;
    for (const Entry& entry : after) later[elementOf(entry).get()] = &entry;
    std::vector<std::pair<const Entry*, const Entry*>> pairs;
    for (const Entry& entry : before) {
        const auto found = later.find(elementOf(entry).get());
        pairs.emplace_back(&entry, found != later.end() ? found->second : nullptr);
        // What stays in the map is what had no counterpart, and the last loop relies on that.
        if (found != later.end()) later.erase(found);
    }
    for (const Entry& entry : after)
        if (later.count(elementOf(entry).get())) pairs.emplace_back(nullptr, &entry);
    return pairs;
}

}  // namespace

void KXElementStateStack::save(const ElementPtr& element) {
    if (auto* bound = dynamic_cast<KXElementMixin*>(element.get())) {
        const ElementBean* bean = bound->elementBean();
        // An entry is kept even when there is no record, so restoring also removes a record the
        // element gained later. The deep copy keeps later edits out of the snapshot.
        beans_.emplace_back(element, bean ? std::optional<ElementBean>(bean->copyWithJson()) : std::nullopt);
    }
    ElementStateStack::save(element);
}

void KXElementStateStack::restore() {
    // putBean announces the painter's geometry before the base has restored it. While a restore is
    // marked as running, mixinPaintPropertyChanged skips its write-back; otherwise the old
    // geometry would overwrite the record just put back.
    RestoringScope scope;
    for (const auto& [element, bean] : beans_) putBean(element, bean);
    ElementStateStack::restore();
}

void KXElementStateStack::addChangedParts(const ElementStateStack& after, ElementStateChange& undo,
                                          ElementStateChange& redo) const {
    ElementStateStack::addChangedParts(after, undo, redo);
    const auto* later = dynamic_cast<const KXElementStateStack*>(&after);
    // Being a const lvalue like beans_, it lets the conditional below yield a reference rather
    // than a temporary copy, into which the pairs would dangle.
    static const std::vector<std::pair<ElementPtr, std::optional<ElementBean>>> none;
    const auto pairs =
        pairUp(beans_, later ? later->beans_ : none, [](const auto& entry) { return entry.first; });
    for (const auto& [was, is] : pairs) {
        // An element present in only one snapshot skips this test and gets a part on that side
        // alone.
        if (was && is && sameRecord(was->second, is->second)) continue;
        if (was) undo.addPart(std::make_shared<BeanPart>(was->first, was->second));
        if (is) redo.addPart(std::make_shared<BeanPart>(is->first, is->second));
    }
}

void KXImageElementStateStack::save(const ElementPtr& element) {
    if (auto* image = dynamic_cast<KXImageElement*>(element.get())) {
        // The filter state is saved with the images because a run in progress means `image` is not
        // yet the result the record asks for.
        pictures_.push_back(
            {element, image->originalImage, image->image, image->isFiltering(), image->filterNativeApi()});
    }
    KXElementStateStack::save(element);
}

void KXImageElementStateStack::restore() {
    RestoringScope scope;
    for (const auto& pictures : pictures_) putPictures(pictures);
    KXElementStateStack::restore();
    // Waits until every record is back, since the filter settings are read from there.
    for (const auto& pictures : pictures_)
        if (pictures.filtering) refilter(pictures);
}

void KXImageElementStateStack::addChangedParts(const ElementStateStack& after, ElementStateChange& undo,
                                               ElementStateChange& redo) const {
    // Pictures first, as a whole restore puts them back before the records that name them.
    const auto* later = dynamic_cast<const KXImageElementStateStack*>(&after);
    static const std::vector<Pictures> none;
    const auto pairs =
        pairUp(pictures_, later ? later->pictures_ : none, [](const auto& entry) { return entry.element; });
    // A side saved mid-run differs from the other whatever its pictures: by the time it is put
    // back, the run has replaced them.
    for (const auto& [was, is] : pairs) {
        // Cache keys tell whether two images share the same data without comparing pixels; an
        // equal picture built separately counts as changed and merely costs an extra part.
        if (was && is && !was->filtering && !is->filtering &&
            was->originalImage.cacheKey() == is->originalImage.cacheKey() &&
            was->image.cacheKey() == is->image.cacheKey())
            continue;
        if (was) undo.addPart(std::make_shared<PicturesPart>(*was));
        if (is) redo.addPart(std::make_shared<PicturesPart>(*is));
    }
    KXElementStateStack::addChangedParts(after, undo, redo);
    // Added after the base call so that each refilter follows the record part of its side.
    for (const auto& [was, is] : pairs) {
        if (was && was->filtering) undo.addPart(std::make_shared<RefilterPart>(*was));
        if (is && is->filtering) redo.addPart(std::make_shared<RefilterPart>(*is));
    }
}

}  // namespace kx
