#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "project/bean/bean_field.h"
#include "project/bean/laser_options_bean.h"

namespace kx {

// clang-format off
#define KX_PROJECT_BEAN_FIELDS(X)                               \
    X(Int,       version,      "version",      2)               \
    X(OptText,   fileId,       "file_id",      std::nullopt)    \
    X(OptText,   fileName,     "file_name",    std::nullopt)    \
    X(OptInt,    createTime,   "create_time",  std::nullopt)    \
    X(OptInt,    updateTime,   "update_time",  std::nullopt)    \
    X(OptText,   platform,     "platform",     std::nullopt)    \
    X(OptDouble, width,        "width",        std::nullopt)    \
    X(OptDouble, height,       "height",       std::nullopt)    \
    X(OptText,   previewImg,   "preview_img",  std::nullopt)    \
    X(OptInt,    swVersion,    "swVersion",    std::nullopt)    \
    X(OptInt,    hwVersion,    "hwVersion",    std::nullopt)    \
    X(OptText,   productName,  "productName",  std::nullopt)    \
    X(OptText,   exDevice,     "exDevice",     std::nullopt)    \
    X(OptInt,    moduleState,  "moduleState",  std::nullopt)    \
    X(OptText,   laserOptions, "laserOptions", std::nullopt)    \
    X(OptText,   data,         "data",         std::nullopt)
// clang-format on

// One saved project. Its layers and its elements are kept as JSON text inside the project JSON, the way
// older project files already hold them.
struct ProjectBean {
    static constexpr const char* kRecordName = "ProjectBean";

    KX_PROJECT_BEAN_FIELDS(KX_BEAN_FIELD_MEMBER)

    static ProjectBean fromJson(const Json& json);
    // The same from the fast decoder's tree; throws BeanField::DomRefused where fromJson would throw.
    // Without `withRecordsText`, `data` is only checked to be what fromJson takes, and left out: a
    // large design's records' text is hundreds of MB, which a reader that finds it in the tree need
    // not copy.
    static ProjectBean fromDom(const BeanField::DomValue& value, bool withRecordsText = true);
    Json toJson() const;

    // A project as first created at nowMs: version 2, both times now, the platform text and the three
    // default layers.
    static ProjectBean createNew(qint64 nowMs);
    static QString platformText();

    // Decoded afresh on every call: editing the result changes nothing until it is set back.
    std::optional<QList<LaserOptionsBean>> laserOptionsList() const;
    void setLaserOptionsList(const std::optional<QList<LaserOptionsBean>>& list);

    // The first layer with this id, or no value when there is none (or no layers at all).
    std::optional<LaserOptionsBean> getLaserOptions(const QString& layerId) const;

    bool operator==(const ProjectBean&) const = default;
};

}  // namespace kx
