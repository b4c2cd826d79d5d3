/*
 * Decodes one preset row by expanding the shared field list into one read per field, in list
 * order.
 */
#include "project/bean/materials_quality_bean.h"

#include "project/bean/bean_field_io.h"

namespace kx {

MaterialsQualityBean MaterialsQualityBean::fromJson(const Json& json) {
    BeanField::requireObject(json, kRecordName);
    BeanField::ObjectReader reader(json, kRecordName);
    MaterialsQualityBean bean;
    KX_MATERIALS_QUALITY_BEAN_FIELDS(KX_BEAN_FIELD_READ)
    return bean;
}

}  // namespace kx
