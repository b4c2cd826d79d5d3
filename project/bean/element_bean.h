#pragma once

#include <QList>
#include <QString>
#include <optional>
#include <string>

#include "project/bean/bean_field.h"
#include "project/bean/element_kind.h"
#include "project/bean/variable_bean.h"

namespace kx {

namespace BeanField {
using OptVariableList = OptBeanList<VariableBean>;
}

// clang-format off
#define KX_ELEMENT_BEAN_FIELDS(X)                                       \
    X(OptDouble,       left,              "left",              std::nullopt) \
    X(OptDouble,       top,               "top",               std::nullopt) \
    X(OptDouble,       width,             "width",             std::nullopt) \
    X(OptDouble,       height,            "height",            std::nullopt) \
    X(OptDouble,       angle,             "angle",             std::nullopt) \
    X(OptDouble,       scaleX,            "scaleX",            std::nullopt) \
    X(OptDouble,       scaleY,            "scaleY",            std::nullopt) \
    X(Bool,            flipX,             "flipX",             false)        \
    X(Bool,            flipY,             "flipY",             false)        \
    X(OptDouble,       skewX,             "skewX",             std::nullopt) \
    X(OptDouble,       skewY,             "skewY",             std::nullopt) \
    X(Int,             id,                "id",                -1)           \
    X(OptText,         uuid,              "uuid",              std::nullopt) \
    X(OptText,         icon,              "icon",              std::nullopt) \
    X(Int,             mtype,             "mtype",             -1)           \
    X(OptText,         name,              "name",              std::nullopt) \
    X(OptText,         groupId,           "groupId",           std::nullopt) \
    X(OptText,         groupName,         "groupName",         std::nullopt) \
    X(OptText,         fill,              "fill",              std::nullopt) \
    X(OptText,         stroke,            "stroke",            std::nullopt) \
    X(Int,             paintStyle,        "paintStyle",        1)            \
    X(OptText,         data,              "data",              std::nullopt) \
    X(OptText,         dataUri,           "dataUri",           std::nullopt) \
    X(Bool,            isVisible,         "isVisible",         true)         \
    X(Bool,            isLock,            "isLock",            false)        \
    X(OptText,         text,              "text",              std::nullopt) \
    X(OptText,         coding,            "coding",            std::nullopt) \
    X(OptText,         eclevel,           "eclevel",           QStringLiteral("H"))\
    X(OptInt,          qrMaskPattern,     "qrMaskPattern",     -1)           \
    X(OptInt,          errorLevel,        "errorLevel",        std::nullopt) \
    X(OptText,         textShowStyle,     "textShowStyle",     std::nullopt) \
    X(OptText,         textAlign,         "textAlign",         QStringLiteral("left"))\
    X(Double,          fontSize,          "fontSize",          10)           \
    X(Double,          charSpacing,       "charSpacing",       0.5)          \
    X(Double,          lineSpacing,       "lineSpacing",       1)            \
    X(OptText,         fontFamily,        "fontFamily",        std::nullopt) \
    X(OptText,         fontUri,           "fontUri",           std::nullopt) \
    X(OptText,         fontWeight,        "fontWeight",        std::nullopt) \
    X(OptText,         fontStyle,         "fontStyle",         std::nullopt) \
    X(Bool,            underline,         "underline",         false)        \
    X(Bool,            linethrough,       "linethrough",       false)        \
    X(Int,             orientation,       "orientation",       0)            \
    X(Bool,            isCompactText,     "isCompactText",     true)         \
    X(OptText,         textColor,         "textColor",         std::nullopt) \
    X(Double,          curvature,         "curvature",         0)            \
    X(OptVariableList, variables,         "variables",         std::nullopt) \
    X(OptDouble,       rx,                "rx",                std::nullopt) \
    X(OptDouble,       ry,                "ry",                std::nullopt) \
    X(Int,             side,              "side",              3)            \
    X(Int,             depth,             "depth",             40)           \
    X(OptText,         path,              "path",              std::nullopt) \
    X(Double,          dashWidth,         "dashWidth",         1)            \
    X(Double,          dashGap,           "dashGap",           1)            \
    X(OptText,         imageOriginal,     "imageOriginal",     std::nullopt) \
    X(OptText,         imageOriginalUri,  "imageOriginalUri",  std::nullopt) \
    X(OptText,         src,               "src",               std::nullopt) \
    X(OptText,         srcUri,            "srcUri",            std::nullopt) \
    X(Int,             imageFilter,       "imageFilter",       1)            \
    X(Double,          contrast,          "contrast",          0)            \
    X(Double,          brightness,        "brightness",        0)            \
    X(Double,          blackThreshold,    "blackThreshold",    128)          \
    X(Double,          sealThreshold,     "sealThreshold",     128)          \
    X(Double,          printsThreshold,   "printsThreshold",   128)          \
    X(Double,          outlineThreshold,  "outlineThreshold",  0)            \
    X(Double,          reliefThreshold,   "reliefThreshold",   128)          \
    X(Bool,            inverse,           "inverse",           false)        \
    X(Double,          gcodeLineSpace,    "gcodeLineSpace",    5)            \
    X(Double,          gcodeAngle,        "gcodeAngle",        0)            \
    X(Bool,            gcodeOutline,      "gcodeOutline",      false)        \
    X(Double,          gcodeFillStep,     "gcodeFillStep",     0)            \
    X(Double,          gcodeFillAngle,    "gcodeFillAngle",    0)            \
    X(Bool,            isMesh,            "isMesh",            false)        \
    X(OptDouble,       minDiameter,       "minDiameter",       std::nullopt) \
    X(OptDouble,       maxDiameter,       "maxDiameter",       std::nullopt) \
    X(OptText,         meshShape,         "meshShape",         std::nullopt) \
    X(Int,             sliceCount,        "sliceCount",        0)            \
    X(Double,          sliceHeight,       "sliceHeight",       0.1)          \
    X(Int,             reliefStrength,    "reliefStrength",    1)            \
    X(OptInt,          index,             "index",             std::nullopt) \
    X(OptInt,          lightSource,       "lightSource",       std::nullopt) \
    X(OptInt,          precision,         "precision",         std::nullopt) \
    X(OptInt,          printCount,        "printCount",        std::nullopt) \
    X(OptInt,          printDepth,        "printDepth",        std::nullopt) \
    X(OptInt,          printPower,        "printPower",        std::nullopt) \
    X(OptDouble,       dpi,               "dpi",               std::nullopt) \
    X(OptInt,          pump,              "pump",              std::nullopt) \
    X(OptText,         materialCode,      "materialCode",      std::nullopt) \
    X(OptText,         materialKey,       "materialKey",       std::nullopt) \
    X(OptText,         materialName,      "materialName",      std::nullopt) \
    X(OptText,         materialId,        "materialId",        std::nullopt) \
    X(OptInt,          bigSpeed,          "bigSpeed",          std::nullopt) \
    X(Bool,            useLaserFrequency, "useLaserFrequency", false)        \
    X(OptInt,          laserFrequency,    "laserFrequency",    std::nullopt) \
    X(Bool,            isCut,             "isCut",             false)
// clang-format on

// The saved form of one canvas element: geometry in millimetres and degrees plus everything any kind
// of element needs to rebuild its content.
struct ElementBean {
    static constexpr const char* kRecordName = "ElementBean";
    // The project field whose JSON text holds a list of these records.
    static constexpr const char* kProjectListKey = "data";

    // Keys of the key-value store that, when present, replace the defaults of a new record.
    static constexpr const char* kLastBWThresholdKey = "lastBWThreshold";
    static constexpr const char* kLastSealThresholdKey = "lastSealThreshold";
    static constexpr const char* kLastPrintThresholdKey = "lastPrintThreshold";
    static constexpr const char* kMinSliceHeightKey = "minSliceHeight";

    // A new record: a fresh uuid, and the filter thresholds and slice height found in the key-value
    // store (read afresh for every record).
    ElementBean();

    KX_ELEMENT_BEAN_FIELDS(KX_BEAN_FIELD_MEMBER)

    // Not saved: stroke width in logical pixels for stroke style; unset means one device pixel.
    std::optional<double> strokeWidth;
    // Not saved: stroke width in device pixels of the outline overlay.
    double outlineWidth = 1.0;

    static ElementBean fromJson(const Json& json);
    // The same from the fast decoder's tree; throws BeanField::DomRefused where fromJson would throw.
    static ElementBean fromDom(const BeanField::DomValue& value);
    Json toJson() const;
    // The text BeanJson::appendJson(out, toJson(), level) appends, printed without the tree. (Not
    // `depth`: the fields are printed by name, and one of them may be called that.)
    void printJson(std::string& out, int level) const;
    // Test seam: how many trees toJson built on the calling thread; a save prints without them.
    static quint64 treesBuiltOnThisThread();

    // A copy that holds exactly what a save and reload would: the fields a save leaves out are back
    // at their defaults. Long texts are shared until either side changes them.
    ElementBean copyWithJson() const;

    // A digest of every field a save writes. Records of different prints are saved alike only by a
    // chance of one in 2^128; a save compares these instead of keeping a copy of every record.
    struct Fingerprint {
        quint64 first = 0;
        quint64 second = 0;
        bool operator==(const Fingerprint&) const = default;
    };
    Fingerprint fingerprint() const;

    // A line, or anything that collapsed to zero width or height.
    bool isSingleLine() const;

    bool operator==(const ElementBean&) const = default;

private:
    // Reading from JSON assigns every field, so it skips the uuid and the store look-ups.
    struct Unfilled {};
    explicit ElementBean(Unfilled) {}
};

}  // namespace kx
