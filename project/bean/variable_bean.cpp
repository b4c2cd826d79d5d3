/*
 * Reads and writes a record that has no fields: both readers only check that the input is an
 * object and ignore its keys, and both writers produce an empty object.
 */
#include "project/bean/variable_bean.h"

#include "project/bean/bean_dom.h"
#include "project/bean/bean_field_io.h"

namespace kx {

VariableBean VariableBean::fromJson(const Json& json) {
    BeanField::requireObject(json, kRecordName);
    return {};
}

VariableBean VariableBean::fromDom(const BeanField::DomValue& value) {
    if (!value.element.is_object()) throw BeanField::DomRefused();
    return {};
}

Json VariableBean::toJson() const {
    return Json::object();
}

void VariableBean::printJson(std::string& out, int level) const {
    BeanField::ObjectPrinter(out, level).finish();
}

}  // namespace kx
