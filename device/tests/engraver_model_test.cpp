/*
 * Runs one table of reported names through four checks, so that the size class, the work area and
 * the preset asset are all shown to follow from the same name match, with the 100 mm model as the
 * answer whenever that match fails.
 */
#include "device/engraver_model.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

TEST(EngraverModel, TheSmallModelIsKnownByItsNameWherePresent) {
    struct Case {
        const char* name;
        std::optional<QString> deviceName;
        bool small;
        double workAreaMm;
        const char* presets;
    } cases[] = {
        {"small model", QStringLiteral("LaserM12-KX0001"), true, 80, "assets/json/M12_450_35.json"},
        {"model name inside a longer name", QStringLiteral("TQ-LaserM12-01"), true, 80,
         "assets/json/M12_450_35.json"},
        {"other model", QStringLiteral("LaserM16-KX0001"), false, 100, "assets/json/M16_450_50.json"},
        {"name in other letter case", QStringLiteral("laserm12"), false, 100, "assets/json/M16_450_50.json"},
        {"empty name", QString(), false, 100, "assets/json/M16_450_50.json"},
        {"no engraver yet", std::nullopt, false, 100, "assets/json/M16_450_50.json"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EngraverModel::isSmallEngraver(c.deviceName), c.small) << c.name;
        // The plain-string call has to agree with the optional one: a missing name turns into an
        // empty string here, and both must mean not small.
        EXPECT_EQ(EngraverModel::isSmallEngraver(c.deviceName.value_or(QString())), c.small) << c.name;
        EXPECT_EQ(EngraverModel::workAreaMm(c.deviceName), c.workAreaMm) << c.name;
        EXPECT_EQ(EngraverModel::presetAssetKey(c.deviceName), QString::fromLatin1(c.presets)) << c.name;
    }
}

}  // namespace
}  // namespace kx
