#pragma once

#include <string>

#include "project/bean/bean_field.h"

namespace kx {

// One variable of a variable-data element. It carries nothing yet, but projects hold lists of them, so
// the count has to survive a save.
struct VariableBean {
    static constexpr const char* kRecordName = "VariableBean";

    static VariableBean fromJson(const Json& json);
    static VariableBean fromDom(const BeanField::DomValue& value);
    Json toJson() const;
    // The text BeanJson::appendJson(out, toJson(), level) appends, printed without the tree. (Not
    // `depth`: the fields are printed by name, and one of them may be called that.)
    void printJson(std::string& out, int level) const;

    bool operator==(const VariableBean&) const = default;
};

}  // namespace kx
