#pragma once

#include "project/bean/bean_field.h"

namespace kx {

// clang-format off
#define KX_MATERIALS_QUALITY_BEAN_FIELDS(X)             \
    X(OptText,      name,     "name",     std::nullopt) \
    X(OptText,      layerId,  "layerId",  std::nullopt) \
    X(OptStrictInt, dpiScale, "dpiScale", std::nullopt) \
    X(OptStrictInt, depth,    "depth",    std::nullopt) \
    X(OptStrictInt, power,    "power",    std::nullopt) \
    X(OptText,      key,      "key",      std::nullopt)
// clang-format on

// One row of a material preset table. The tables ship with the program and are only read.
struct MaterialsQualityBean {
    static constexpr const char* kRecordName = "MaterialsQualityBean";

    KX_MATERIALS_QUALITY_BEAN_FIELDS(KX_BEAN_FIELD_MEMBER)

    static MaterialsQualityBean fromJson(const Json& json);

    bool operator==(const MaterialsQualityBean&) const = default;
};

}  // namespace kx
