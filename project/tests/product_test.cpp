/*
 * Checks the product-level parts around the canvas: localized kind names, canvas settings with
 * their defaults, the product object that holds the layout controller and device model, the
 * elements made by the shape buttons, and the canvas icons. Several of these read state shared by
 * the process, such as the loaded messages, the key-value store and the device name. The tests
 * therefore set that state up themselves and put it back at the end. The widgets are checked by
 * size and by the pixels they render.
 */
#include <gtest/gtest.h>

#include "device/device_model.h"
#include "device/tests/tq_status_fixture.h"
#include "device/tq_helper.h"
#include "foundation/error/r_exception.h"
#include "foundation/store/qvs_box.h"
#include "foundation/store/qvs_ex.h"
#include "foundation/tests/temp_root.h"
#include "foundation/units/unit_num_ex.h"
#include "project/bean/element_kind.h"
#include "project/element/kx_path_element.h"
#include "project/io/kx_canvas_project.h"
#include "project/product/kx_constants.h"
#include "project/product/kx_product.h"
#include "project/product/tq_canvas_keys.h"
#include "project/product/tq_canvas_widgets.h"
#include "ui_kit/l10n/tq_module.h"
#include "ui_kit/widget_ex/asset_svg_widget.h"

namespace kx {
namespace {

// Codes without a name of their own, -1 for a new record among them, must fall back to the
// "others" text instead of an empty one.
TEST(KXConstants, KindNamesInBothLanguagesAndOthersForTheRest) {
    struct Case {
        qint64 code;
        const char* english;
        const char* chinese;
    };
    const Case cases[] = {
        {ElementKind::raw, "Raw Data", "真实数据"},
        {ElementKind::pentagram, "Star", "星星"},
        {ElementKind::heart, "Heart Shape", "爱心"},
        {ElementKind::gcode, "GCODE", "GCODE数据"},
        {ElementKind::variableBarcode, "Variable Barcode", "变量条形码"},
        {10011, "Others", "其他"},
        {10014, "Others", "其他"},
        {10017, "Others", "其他"},
        {10021, "Others", "其他"},
        {-1, "Others", "其他"},
    };
    // The loaded messages are shared by the whole process. They are cleared before the test so
    // that earlier loads cannot answer for this one, and again at its end so that later tests do
    // not inherit the Chinese texts.
    IntlLookup::resetForTesting();
    for (const char* locale : {"en_US", "zh_CN"}) {
        TQModule::load(AppLocale::parse(QString::fromLatin1(locale)));
        const bool english = QByteArray(locale).startsWith("en");
        for (const Case& c : cases)
            EXPECT_EQ(KXConstants::getDataTypeName(nullptr, c.code),
                      QString::fromUtf8(english ? c.english : c.chinese))
                << locale << " " << c.code;
    }
    IntlLookup::resetForTesting();
}

// Walks the table of kinds itself, so a kind added there without a message in both languages fails
// here.
TEST(KXConstants, EveryKindHasItsNameInBothLanguages) {
    for (const ElementKind::Row& row : ElementKind::rows()) {
        const QString key = KXConstants::getDataTypeKey(row.code);
        EXPECT_EQ(key, QString::fromLatin1(row.key));
        EXPECT_TRUE(tqModuleZhMessages().contains(key)) << row.code;
        EXPECT_TRUE(tqModuleEnMessages().contains(key)) << row.code;
    }
    EXPECT_EQ(KXConstants::getDataTypeKey(10011), QStringLiteral("others"));
}

class CanvasKeysTest : public TempRootTest {
protected:
    void SetUp() override {
        // The base class goes first because the store is opened on what it prepares; TearDown runs
        // the other way round and closes the store before the base class ends.
        TempRootTest::SetUp();
        initQvs();
    }
    void TearDown() override {
        // The device name is shared state that changes importTipMaxSize, so it is cleared even
        // when a test stopped halfway.
        test::TqStatusFixture::set(TqHelper::deviceName, std::nullopt);
        QvsBox::instance().close();
        TempRootTest::TearDown();
    }
};

// The size limit has three levels: 100 by default, 80 once this device name is set, and a stored
// number above both. The stored key is importTipMaxWidth although the accessor says Size.
TEST_F(CanvasKeysTest, DefaultsOnAFreshStoreAndStoredValuesWin) {
    EXPECT_EQ(tqCanvasKeys.engraveType(), 0);
    EXPECT_EQ(tqCanvasKeys.engraveLayer(), 0);
    EXPECT_EQ(tqCanvasKeys.previewBrightness(), 50);
    EXPECT_EQ(tqCanvasKeys.isShowImageOutline(), 0);
    EXPECT_EQ(tqCanvasKeys.importTipMaxSize(), 100);
    test::TqStatusFixture::set(TqHelper::deviceName, QStringLiteral("TQ-LaserM12-01"));
    EXPECT_EQ(tqCanvasKeys.importTipMaxSize(), 80);

    qvsPut(QStringLiteral("previewBrightness"), 70);
    qvsPut(QStringLiteral("importTipMaxWidth"), 120.5);
    EXPECT_EQ(tqCanvasKeys.previewBrightness(), 70);
    EXPECT_EQ(tqCanvasKeys.importTipMaxSize(), 120.5);
}

namespace {
// The value 7 exists in this type alone, so reading it back shows that layoutControllerAs returns
// the object that was set.
struct SevenLayout : DesignLayoutControl {
    int getIsShowPreviewPanel() const override { return 0; }
    void setIsShowPreviewPanel(int) override {}
    int value = 7;
};
}  // namespace

TEST(KXProduct, LateFieldsThrowUntilSetAndTheHolderIsOne) {
    KXProduct product;
    EXPECT_THROW(product.layoutController(), RException);
    EXPECT_THROW(product.deviceModel(), RException);
    auto controller = std::make_shared<SevenLayout>();
    product.setLayoutController(controller);
    EXPECT_EQ(product.layoutControllerAs<SevenLayout>()->value, 7);
    // The canvas project needs no setter: it is there from the start, just without a path.
    EXPECT_FALSE(product.canvasProject().projectPath);
    EXPECT_EQ(&CreationMixin::tqProduct(), &CreationMixin::tqProduct());
}

// The model belongs to a window that may close while the product lives on.
TEST(KXProduct, AGoneDeviceModelThrowsInsteadOfDangling) {
    KXProduct product;
    auto model = std::make_unique<DeviceModel>();
    // The product gets a plain pointer and the unique_ptr stays the owner, so destroying the model
    // is something the product has to notice by itself.
    product.setDeviceModel(model.get());
    EXPECT_EQ(&product.deviceModel(), model.get());
    model.reset();
    EXPECT_THROW(product.deviceModel(), RException);
}

TEST(KXCanvasProject, ShapeButtonsMakeBoundShapesOfTenMillimetres) {
    struct Case {
        qint64 kind;
        qint64 side;
        double height;
    };
    // Side is 5 for the star and 3 for the others, and a line is 1 mm high instead of 10.
    for (const Case& c : {Case{ElementKind::rectangle, 3, 10}, Case{ElementKind::oval, 3, 10},
                          Case{ElementKind::polygon, 3, 10}, Case{ElementKind::pentagram, 5, 10},
                          Case{ElementKind::heart, 3, 10}, Case{ElementKind::line, 3, 1}}) {
        auto element = KXCanvasProject::createShapeElementPainter(c.kind, c.side);
        ASSERT_TRUE(element->elementBean()) << c.kind;
        EXPECT_EQ(element->paintState().elementName, QStringLiteral("Shape"));
        EXPECT_EQ(element->elementBean()->side, c.side);
        EXPECT_NEAR(*element->elementBean()->width, 10, 1e-9) << c.kind;
        EXPECT_NEAR(*element->elementBean()->height, c.height, 1e-9) << c.kind;
        ASSERT_TRUE(element->path) << c.kind;
        // The path is already fitted to the element here. The heart shows it best: its outline is
        // 22 wide in its own coordinates, yet must measure 10 mm.
        EXPECT_NEAR(element->path->boundingRect().width(), UnitNumEx::toDpFromMm(10), 1e-6) << c.kind;
    }
}

// The canvas icons come from the shipped assets; the back arrow is drawn in the colour asked for.
TEST(TqCanvasWidgets, CanvasIconsAndTheTintedBackArrow) {
    for (const char* asset : {"assets/svg/canvas_visible.svg", "assets/svg/canvas_invisible.svg"}) {
        std::unique_ptr<AssetSvgWidget> icon(tqCanvasSvgWidget(QString::fromLatin1(asset)));
        EXPECT_TRUE(icon->isValid()) << asset;
        EXPECT_EQ(icon->size(), QSize(25, 25)) << asset;
    }
    std::unique_ptr<AssetSvgWidget> back(tqCanvasBackWidget(QColor(0xFF785900u)));
    ASSERT_TRUE(back->isValid());
    EXPECT_EQ(back->size(), QSize(24, 24));
    QImage shot(back->size(), QImage::Format_ARGB32);
    shot.fill(Qt::transparent);
    // DrawChildren alone leaves out the window background, which would otherwise fill the image
    // with solid pixels of another colour.
    back->render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
    int tinted = 0, other = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            // Smoothed edges are partly transparent and may be rounded to a slightly different
            // colour, so only solid pixels are counted.
            if (c.alpha() < 255) continue;
            (c.rgb() == QColor(0xFF785900u).rgb() ? tinted : other) += 1;
        }
    // A blank image would have no wrongly coloured pixel either, so some tinted ones are required
    // first.
    EXPECT_GT(tinted, 10);
    EXPECT_EQ(other, 0) << "every solid pixel takes the colour";
}

}  // namespace
}  // namespace kx
