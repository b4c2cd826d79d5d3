#pragma once

#include <QImage>
#include <optional>
#include <utility>
#include <vector>

#include "canvas/element/element_state_stack.h"
#include "project/bean/element_bean.h"

namespace kx {

class TqNativeImageHandle;

// An undo snapshot that also keeps a copy of each bound element's record, so undo brings back
// content and style, not only geometry. A step keeps the copies of the records its edit changed.
class KXElementStateStack : public ElementStateStack {
public:
    void save(const ElementPtr& element) override;
    void restore() override;

    const std::vector<std::pair<ElementPtr, std::optional<ElementBean>>>& beans() const { return beans_; }

protected:
    void addChangedParts(const ElementStateStack& after, ElementStateChange& undo,
                         ElementStateChange& redo) const override;

private:
    std::vector<std::pair<ElementPtr, std::optional<ElementBean>>> beans_;
};

// Also keeps the two pictures of image elements, so undoing a filter change needs no new filter run.
class KXImageElementStateStack : public KXElementStateStack {
public:
    void save(const ElementPtr& element) override;
    void restore() override;

    struct Pictures {
        ElementPtr element;
        QImage originalImage;
        QImage image;
        // Saved while a filter run was under way: `image` is not the record's, which a restore
        // then filters again.
        bool filtering = false;
        TqNativeImageHandle* nativeApi = nullptr;
    };

protected:
    void addChangedParts(const ElementStateStack& after, ElementStateChange& undo,
                         ElementStateChange& redo) const override;

private:
    std::vector<Pictures> pictures_;
};

}  // namespace kx
