#pragma once

#include <QList>
#include <string>

#include "project/bean/bean_field.h"

namespace kx {

// clang-format off
#define KX_LASER_OPTIONS_BEAN_FIELDS(X)                      \
    X(OptText, layerId,      "layerId",      std::nullopt)   \
    X(Int,     version,      "version",      1)              \
    X(Int,     bShow,        "bShow",        0)              \
    X(Int,     bSelect,      "bSelect",      0)              \
    X(Int,     nCount,       "nCount",       0)              \
    X(OptDouble, diameter,   "diameter",     std::nullopt)   \
    X(OptInt,  lightSource,  "lightSource",  std::nullopt)   \
    X(OptInt,  precision,    "precision",    std::nullopt)   \
    X(OptInt,  printCount,   "printCount",   std::nullopt)   \
    X(OptInt,  printDepth,   "printDepth",   std::nullopt)   \
    X(OptInt,  printPower,   "printPower",   std::nullopt)   \
    X(OptInt,  dpi,          "dpi",          std::nullopt)   \
    X(OptInt,  pump,         "pump",         std::nullopt)   \
    X(OptText, materialCode, "materialCode", std::nullopt)   \
    X(OptText, materialId,   "materialId",   std::nullopt)   \
    X(OptText, materialKey,  "materialKey",  std::nullopt)   \
    X(OptText, materialName, "materialName", std::nullopt)
// clang-format on

// One laser layer of a project: how deep, how strong and how fine its elements are engraved.
struct LaserOptionsBean {
    static constexpr const char* kRecordName = "LaserOptionsBean";
    // The project field whose JSON text holds a list of these records.
    static constexpr const char* kProjectListKey = "laserOptions";

    KX_LASER_OPTIONS_BEAN_FIELDS(KX_BEAN_FIELD_MEMBER)

    static LaserOptionsBean fromJson(const Json& json);
    Json toJson() const;
    // The text BeanJson::appendJson(out, toJson(), level) appends, printed without the tree. (Not
    // `depth`: the fields are printed by name, and one of them may be called that.)
    void printJson(std::string& out, int level) const;

    // The three layers every new project starts with, in the order the layer counting relies on:
    // line, fill, picture.
    static QList<LaserOptionsBean> defaultLayerList();

    bool operator==(const LaserOptionsBean&) const = default;
};

inline constexpr const char* kLayerLine = "layerLine";
inline constexpr const char* kLayerFill = "layerFill";
inline constexpr const char* kLayerPicture = "layerPicture";

}  // namespace kx
