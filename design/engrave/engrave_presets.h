#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "project/bean/laser_options_bean.h"
#include "project/bean/materials_quality_bean.h"

namespace kx {

// The material presets and the small texts of the engraving screens, apart from any widget.
namespace EngravePresets {

// The preset asset of the engraver: the small model has its own table.
QString presetAssetKey(const std::optional<QString>& deviceName);
// The rows of the engraver's preset table; empty when the asset is missing or unreadable.
QList<MaterialsQualityBean> loadMaterialPresets(const std::optional<QString>& deviceName);

// A drop-down entry: value "0" is custom, else the row's 1-based place in the whole table.
struct MaterialEntry {
    QString value;
    QString label;
};
// The drop-down's texts, from the screen's message tables.
struct MaterialTexts {
    QString custom;
    // A row's label: the text of its key, with its name when the key has none.
    std::function<QString(const QString& name, const QString& key)> row;
};
// Custom first, then the rows of the layer at its resolution.
QList<MaterialEntry> materialEntries(const QList<MaterialsQualityBean>& presets,
                                     const LaserOptionsBean& layer, const MaterialTexts& texts);
// The first listed row with the layer's power and speed, else "0".
QString matchingMaterial(const QList<MaterialsQualityBean>& presets, const LaserOptionsBean& layer);

// The engraving layer's layer choice: a stored position on a layer without selected elements
// moves on (picture to line, line to fill, fill to picture, each step seeing the last), and a
// position past the end becomes 0.
int adjustEngraveLayer(int stored, const QList<LaserOptionsBean>& layers);

// A layer as the job log records it: "id,dpi,power,depth", "null" for an absent number.
QString layerLogText(const LaserOptionsBean& layer);

// Resolution in thousands of dots: 13 gives "1.3K", 20 gives "2.0K".
QString resolutionText(int dpi);
// Time since the start: "mm:ss", and "h:mm:ss" once a job runs an hour or more.
QString elapsedText(qint64 elapsedMs);

}  // namespace EngravePresets

}  // namespace kx
