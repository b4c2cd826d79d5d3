/*
 * Sorts engravers into two models by one test on the reported name; the work area and preset table
 * follow from it, and an engraver with no known name gets the larger model's values.
 */
#include "device/engraver_model.h"

#include "device/tq_helper.h"

namespace kx::EngraverModel {

// A case-sensitive match anywhere in the name, so text before or after the model code does no
// harm.
bool isSmallEngraver(const QString& deviceName) {
    return deviceName.contains(QLatin1String("LaserM12"));
}

bool isSmallEngraver(const std::optional<QString>& deviceName) {
    return deviceName && isSmallEngraver(*deviceName);
}

double workAreaMm(const std::optional<QString>& deviceName) {
    return isSmallEngraver(deviceName) ? kSmallWorkAreaMm : kWorkAreaMm;
}

QString presetAssetKey(const std::optional<QString>& deviceName) {
    return isSmallEngraver(deviceName) ? QStringLiteral("assets/json/M12_450_35.json")
                                       : QStringLiteral("assets/json/M16_450_50.json");
}

bool isSmallEngraver() {
    return isSmallEngraver(TqHelper::deviceName);
}

double workAreaMm() {
    return workAreaMm(TqHelper::deviceName);
}

}  // namespace kx::EngraverModel
