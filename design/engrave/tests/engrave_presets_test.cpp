/*
 * Checks the material presets three ways: the tables loaded for two engraver names, the drop-down
 * entries with the match for a layer's current numbers, and the choice of layer when the stored
 * one has nothing selected. The last two run on rows and layers built in the test, so they do not
 * depend on the tables' contents.
 */
#include "design/engrave/engrave_presets.h"

#include <gtest/gtest.h>

#include "design/engrave/tests/engrave_test_support.h"

namespace kx {
namespace {

TEST(EngravePresets, EachEngraverHasItsTableAndEveryRowIsComplete) {
    for (const char* name : {"LaserM12-KX0001", "LaserM16-KX0001"}) {
        const auto rows = EngravePresets::loadMaterialPresets(QString::fromLatin1(name));
        ASSERT_FALSE(rows.isEmpty()) << name;
        for (const auto& row : rows) {
            EXPECT_TRUE(row.name && row.key && row.layerId && row.dpiScale && row.depth && row.power) << name;
            // The bounds equal the limits in JobLayerSettings, with depth held to the range of
            // speed, so a preset's numbers are not altered when the job clamps them.
            EXPECT_TRUE(*row.power >= 1 && *row.power <= 100) << name;
            EXPECT_TRUE(*row.depth >= 1 && *row.depth <= 800) << name;
        }
    }
    EXPECT_NE(EngravePresets::presetAssetKey(QStringLiteral("LaserM12-X")),
              EngravePresets::presetAssetKey(std::nullopt));
}

TEST(EngravePresets, TheDropDownListsTheLayersRowsAtItsResolutionAndFindsTheMatchingOne) {
    auto row = [](const char* layer, int dpi, int power, int depth) {
        MaterialsQualityBean b;
        b.name = QStringLiteral("wood");
        b.key = QStringLiteral("wood");
        b.layerId = QString::fromLatin1(layer);
        b.dpiScale = dpi;
        b.power = power;
        b.depth = depth;
        return b;
    };
    const QList<MaterialsQualityBean> presets{row(kLayerFill, 10, 50, 100), row(kLayerFill, 13, 50, 100),
                                              row(kLayerPicture, 13, 50, 100), row(kLayerFill, 13, 60, 200)};
    LaserOptionsBean fill;
    fill.layerId = QString::fromLatin1(kLayerFill);
    fill.dpi = 13;
    fill.printPower = 60;
    fill.printDepth = 200;
    const auto entries = EngravePresets::materialEntries(
        presets, fill, {QStringLiteral("custom"), [](const QString& name, const QString&) { return name; }});
    QStringList values;
    for (const auto& e : entries) values << e.value;
    // A value is the row's place in the whole list plus one, and 0 stands for the custom entry.
    // The rows at index 1 and 3 give 2 and 4; index 0 has another resolution and index 2 another
    // layer.
    EXPECT_EQ(values, QStringList({"0", "2", "4"}));
    EXPECT_EQ(EngravePresets::matchingMaterial(presets, fill), QStringLiteral("4"));
    fill.printPower = 61;
    EXPECT_EQ(EngravePresets::matchingMaterial(presets, fill), QStringLiteral("0"));
}

TEST(EngravePresets, AStoredLayerWithoutSelectedElementsMovesOnOnceABuild) {
    // Sets the selection marks in list order: line, fill, picture. It takes no more values than
    // there are default layers, as each one indexes the list.
    auto layers = [](std::initializer_list<int> selected) {
        QList<LaserOptionsBean> list = LaserOptionsBean::defaultLayerList();
        int i = 0;
        for (int s : selected) list[i++].bSelect = s;
        return list;
    };
    struct Case {
        const char* name;
        int stored;
        QList<LaserOptionsBean> layers;
        int expected;
    };
    const Case cases[] = {
        {"picture without selection goes to line", 2, layers({1, 0, 0}), 0},
        {"line without selection goes on to fill", 0, layers({0, 1, 0}), 1},
        {"picture to line even when line has nothing either; the next build moves on", 2, layers({0, 1, 0}),
         0},
        {"fill without selection goes to picture", 1, layers({1, 0, 1}), 2},
        {"a selected layer stays", 1, layers({0, 1, 0}), 1},
        {"past the end becomes the first", 5, layers({1, 1, 1}), 0},
    };
    for (const Case& c : cases) {
        // One call moves at most one step, from line to fill to picture and back to line, without
        // looking whether the next layer has a selection.
        EXPECT_EQ(EngravePresets::adjustEngraveLayer(c.stored, c.layers), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace kx
