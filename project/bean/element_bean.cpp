#include "project/bean/element_bean.h"

#include "foundation/store/qvs_ex.h"
#include "foundation/util/uuid.h"
#include "project/bean/bean_field_io.h"

namespace kx {

ElementBean::ElementBean() {
    uuid = kx::uuid();
    blackThreshold = qvsGet<double>(QString::fromLatin1(kLastBWThresholdKey), blackThreshold);
    sealThreshold = qvsGet<double>(QString::fromLatin1(kLastSealThresholdKey), sealThreshold);
    printsThreshold = qvsGet<double>(QString::fromLatin1(kLastPrintThresholdKey), printsThreshold);
    sliceHeight = qvsGet<double>(QString::fromLatin1(kMinSliceHeightKey), sliceHeight);
}

ElementBean ElementBean::fromJson(const Json& json) {
    BeanField::requireObject(json, kRecordName);
    BeanField::ObjectReader reader(json, kRecordName);
    ElementBean bean{Unfilled{}};
    KX_ELEMENT_BEAN_FIELDS(KX_BEAN_FIELD_READ)
    return bean;
}

Json ElementBean::toJson() const {
    Json json = Json::object();
    KX_ELEMENT_BEAN_FIELDS(KX_BEAN_FIELD_WRITE)
    return json;
}

ElementBean ElementBean::copyWithJson() const {
    return fromJson(toJson());
}

bool ElementBean::isSingleLine() const {
    return mtype == ElementKind::line || (width && *width == 0) || (height && *height == 0);
}

}  // namespace kx
