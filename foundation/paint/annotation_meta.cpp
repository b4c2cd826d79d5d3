/*
 * Supplies two shared annotation values as function-local statics, built on first call and
 * returned by reference.
 */
#include "foundation/paint/annotation_meta.h"

namespace kx {

const AnnotationMeta& AnnotationMeta::rasterize() {
    static const AnnotationMeta meta{QStringLiteral("栅格化元素, 栅格化时, 不应该绘制额外的干扰信息")};
    return meta;
}

const AnnotationMeta& AnnotationMeta::elementData() {
    static const AnnotationMeta meta{QStringLiteral("元素数据输出, 此时数据应该足够真实")};
    return meta;
}

}  // namespace kx
