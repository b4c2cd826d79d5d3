/*
 * Picks the laser layer from an element's saved record and turns a layer into its id. The order of
 * the early returns matters: bitmaps and text leave before the paint style is looked at, so text
 * with a stroke style still fills.
 */
#include "project/element/engrave_layer.h"

#include "project/bean/element_bean.h"
#include "project/bean/laser_options_bean.h"
#include "project/element/kx_element_ex.h"

namespace kx {

namespace {

// The same paintStyle value that KXElementMixin::elementPaint draws as a stroke; the two have to
// agree.
constexpr int kStroke = 1;
constexpr int kGreyFilter = 3;
constexpr int kDitherFilter = 5;

}  // namespace

EngraveLayer engraveLayerOf(const ElementPainter* element) {
    // A group is filed as a whole, whatever its children are.
    if (!element || element->groupMembers()) return EngraveLayer::fill;
    const ElementBean* bean = KXElementEx::elementBean(const_cast<ElementPainter*>(element));
    if (!bean) return EngraveLayer::fill;
    if (bean->mtype == ElementKind::bitmap) {
        return bean->imageFilter == kGreyFilter || bean->imageFilter == kDitherFilter ? EngraveLayer::picture
                                                                                      : EngraveLayer::fill;
    }
    if (bean->mtype == ElementKind::text) return EngraveLayer::fill;
    return bean->paintStyle == kStroke ? EngraveLayer::line : EngraveLayer::fill;
}

const char* engraveLayerId(EngraveLayer layer) {
    switch (layer) {
        case EngraveLayer::line:
            return kLayerLine;
        case EngraveLayer::picture:
            return kLayerPicture;
        case EngraveLayer::fill:
            break;
    }
    // Fill breaks out of the switch, so a value outside the enum ends here as well.
    return kLayerFill;
}

}  // namespace kx
