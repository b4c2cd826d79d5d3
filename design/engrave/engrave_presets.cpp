/*
 * Turns the engraver's preset table into drop-down entries and formats the short texts of a job.
 * loadMaterialPresets yields the list that materialEntries and matchingMaterial take. Both filter
 * it through rowFits and number rows by their place in it, so they must be given the same list in
 * the same order for a matched value to name the right entry. No state is kept between calls.
 */
#include "design/engrave/engrave_presets.h"

#include "device/engraver_model.h"
#include "foundation/log/l.h"
#include "foundation/util/image_ex.h"
#include "project/bean/bean_json.h"
#include "project/bean/bean_json_error.h"

namespace kx::EngravePresets {

QString presetAssetKey(const std::optional<QString>& deviceName) {
    return EngraverModel::presetAssetKey(deviceName);
}

QList<MaterialsQualityBean> loadMaterialPresets(const std::optional<QString>& deviceName) {
    const auto text = loadAssetString(presetAssetKey(deviceName));
    QList<MaterialsQualityBean> rows;
    if (!text || text->isEmpty()) return rows;
    try {
        const Json json = BeanJson::parse(*text, MaterialsQualityBean::kRecordName);
        if (!json.is_array()) return rows;
        // A std::exception thrown here drops the rows read so far: the catch returns an empty
        // list, not a partial table.
        for (const Json& item : json) rows << MaterialsQualityBean::fromJson(item);
    } catch (const std::exception& e) {
        L::e(QStringLiteral("材料预设读取失败: ") + QString::fromUtf8(e.what()));
        return {};
    }
    L::i(QStringLiteral("onLoadData materialsList length:%1").arg(rows.size()));
    return rows;
}

namespace {
bool rowFits(const MaterialsQualityBean& row, const LaserOptionsBean& layer) {
    // A layer without a dpi fits no row.
    return row.layerId == layer.layerId && layer.dpi && row.dpiScale == layer.dpi;
}
}  // namespace

QList<MaterialEntry> materialEntries(const QList<MaterialsQualityBean>& presets,
                                     const LaserOptionsBean& layer, const MaterialTexts& texts) {
    QList<MaterialEntry> entries{{QStringLiteral("0"), texts.custom}};
    for (qsizetype i = 0; i < presets.size(); ++i) {
        const MaterialsQualityBean& row = presets[i];
        if (!rowFits(row, layer)) continue;
        const QString name = row.name.value_or(QString());
        // Skipped rows still count: if just the first and third rows fit, their values are "1" and
        // "3".
        entries.append(
            {QString::number(i + 1), texts.row ? texts.row(name, row.key.value_or(QString())) : name});
    }
    return entries;
}

QString matchingMaterial(const QList<MaterialsQualityBean>& presets, const LaserOptionsBean& layer) {
    for (qsizetype i = 0; i < presets.size(); ++i) {
        const MaterialsQualityBean& row = presets[i];
        if (rowFits(row, layer) && row.depth == layer.printDepth && row.power == layer.printPower) {
            return QString::number(i + 1);
        }
    }
    return QStringLiteral("0");
}

int adjustEngraveLayer(int stored, const QList<LaserOptionsBean>& layers) {
    int value = stored;
    for (qsizetype i = 0; i < layers.size(); ++i) {
        const LaserOptionsBean& layer = layers[i];
        // There is a single forward pass. With line, fill and picture in that order and nothing
        // selected, a stored 0 goes to 1, 2 and back to 0, while a stored 2 becomes 0 and layer 0
        // is not looked at again.
        if (layer.bSelect > 0 || value != i) continue;
        const QString id = layer.layerId.value_or(QString());
        if (id == QLatin1String(kLayerPicture) && i == 2)
            value = 0;
        else if (id == QLatin1String(kLayerLine) && i == 0)
            value = 1;
        else if (id == QLatin1String(kLayerFill) && i == 1)
            value = 2;
    }
    // A negative position and an empty list give 0 too.
    if (value >= layers.size() || value < 0) value = 0;
    return value;
}

QString resolutionText(int dpi) {
    return QString::number(dpi / 10.0, 'f', 1) + QLatin1Char('K');
}

QString elapsedText(qint64 elapsedMs) {
    const qint64 seconds = std::max<qint64>(0, elapsedMs) / 1000;
    const qint64 h = seconds / 3600;
    // 3725000 ms is 3725 s: hour 1, minute 62 % 60 = 2, second 5, so "1:02:05".
    const qint64 m = seconds / 60 % 60;
    const qint64 s = seconds % 60;
    const QString mmss =
        QStringLiteral("%1:%2").arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
    return h > 0 ? QString::number(h) + QLatin1Char(':') + mmss : mmss;
}

QString layerLogText(const LaserOptionsBean& layer) {
    auto num = [](const std::optional<qint64>& v) {
        return v ? QString::number(*v) : QStringLiteral("null");
    };
    // One arg call fills all the places at once, so a "%2" inside the id would not be replaced.
    return QStringLiteral("%1,%2,%3,%4")
        .arg(layer.layerId.value_or(QString()), num(layer.dpi), num(layer.printPower), num(layer.printDepth));
}

}  // namespace kx::EngravePresets
