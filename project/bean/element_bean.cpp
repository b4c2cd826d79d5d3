#include "project/bean/element_bean.h"

#include <QUuid>

#include "project/bean/element_bean_defaults.h"

namespace kx {

ElementBean::ElementBean() {
    uuid = QUuid::createUuid().toString(QUuid::Id128);
    blackThreshold = ElementBeanDefaults::storedDouble(ElementBeanDefaults::kLastBWThreshold, blackThreshold);
    sealThreshold = ElementBeanDefaults::storedDouble(ElementBeanDefaults::kLastSealThreshold, sealThreshold);
    printsThreshold =
        ElementBeanDefaults::storedDouble(ElementBeanDefaults::kLastPrintThreshold, printsThreshold);
    sliceHeight = ElementBeanDefaults::storedDouble(ElementBeanDefaults::kMinSliceHeight, sliceHeight);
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
    return mtype == kLine || (width && *width == 0) || (height && *height == 0);
}

}  // namespace kx
