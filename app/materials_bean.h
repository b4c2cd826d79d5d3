#pragma once

#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <memory>
#include <optional>

namespace kx {

// One built-in material: a ready-made picture shipped with the program.
struct MaterialsBean {
    std::optional<int> id;
    // 1 a PNG picture, 2 an SVG picture.
    std::optional<int> type;
    std::optional<QString> englishName;
    // The asset key of the picture.
    std::optional<QString> sourcePath;

    // Absent keys read as none.
    static MaterialsBean fromJson(const QJsonObject& json);
    // Every key is written, a none value as null.
    QJsonObject toJson() const;
};

// Materials are told apart by object, not by value: two beans are the same only when they are one.
using MaterialsBeanPtr = std::shared_ptr<const MaterialsBean>;

// The 20 built-in materials as JSON records, in the order the materials page shows them.
QList<QJsonObject> builtInMaterialRecords();

}  // namespace kx

Q_DECLARE_METATYPE(kx::MaterialsBeanPtr)
