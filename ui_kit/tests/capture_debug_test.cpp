/*
 * Tests the screenshot overlay, the debug page's information lists and the tinted SVG widget. The
 * screenshot tests share a fixture that swaps the grabber and the failure toast for fakes, points
 * the file directory at a temporary one and puts the replaced globals back afterwards. They go
 * from a failed grab and an unwritable path to a kept screenshot, and then to a window with
 * simulated clicks on the thumbnail. The other tests do without that fixture.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "foundation/config/global_config.h"
#include "foundation/log_share/share_app_log.h"
#include "foundation/overlay/overlay_animated.h"
#include "foundation/util/file_folders.h"
#include "test_support/test_app.h"
#include "test_support/wait_until.h"
#include "ui_kit/capture/screen_capture_overlay.h"
#include "ui_kit/debug/debug_page.h"
#include "ui_kit/widget_ex/asset_svg_widget.h"

namespace kx {
namespace {

// The grabber, the toast and the list of shared paths are global state, so whatever a test changes
// would reach the next one unless TearDown restores it.
class ScreenCaptureFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        setFileDirectoryForTesting(dir.path());
        savedGrabber = ScreenCaptureOverlay::grabber();
        savedToast = ScreenCaptureOverlay::failureToast();
        // Records messages instead of showing them; the lambda holds this, so it must not outlive
        // the fixture object.
        ScreenCaptureOverlay::failureToast() = [this](const QString& t) { toasts << t; };
        sharedBefore = tempShareLogPathList();
    }
    void TearDown() override {
        ScreenCaptureOverlay::grabber() = savedGrabber;
        ScreenCaptureOverlay::failureToast() = savedToast;
        tempShareLogPathList() = sharedBefore;
        setFileDirectoryForTesting({});
    }
    QStringList screenshots() const {
        return QDir(cacheFolder()).entryList({"ScreenCapture*.png"}, QDir::Files);
    }

    QTemporaryDir dir;
    std::function<QImage()> savedGrabber;
    std::function<void(const QString&)> savedToast;
    QStringList sharedBefore;
    QStringList toasts;
};

TEST_F(ScreenCaptureFixture, AFailedGrabOnlyShowsTheToast) {
    ScreenCaptureOverlay::grabber() = [] { return QImage(); };
    ScreenCaptureOverlay::showScreenCaptureOverlay();
    EXPECT_EQ(toasts, QStringList{"截屏失败"});
    EXPECT_EQ(tempShareLogPathList(), sharedBefore);
    EXPECT_TRUE(screenshots().isEmpty());
}

TEST_F(ScreenCaptureFixture, AnUnwritablePathCountsAsAFailure) {
    QImage shot(40, 30, QImage::Format_ARGB32);
    shot.fill(Qt::red);
    ScreenCaptureOverlay::grabber() = [shot] { return shot; };
    // A plain file where the path needs a directory makes the save fail whatever the user's
    // permissions are.
    QFile blocker(dir.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(ScreenCaptureOverlay::saveScreenCapture(dir.filePath("blocker/x.png")))
        << "a file stands in the way";
    // The same image saves at a free path, which pins the failure above on the path.
    const auto saved = ScreenCaptureOverlay::saveScreenCapture(dir.filePath("x.png"));
    ASSERT_TRUE(saved);
    EXPECT_EQ(QImage(dir.filePath("x.png")).size(), QSize(40, 30));
}

TEST_F(ScreenCaptureFixture, AScreenshotIsKeptForTheNextSharing) {
    QImage shot(40, 30, QImage::Format_ARGB32);
    shot.fill(Qt::blue);
    ScreenCaptureOverlay::grabber() = [shot] { return shot; };
    ScreenCaptureOverlay::showScreenCaptureOverlay();
    EXPECT_TRUE(toasts.isEmpty());
    ASSERT_EQ(screenshots().size(), 1);
    EXPECT_TRUE(screenshots()[0].contains(QRegularExpression("^ScreenCapture\\d{13}\\.png$")));
    // Compared with the count from SetUp, because the list may already hold entries.
    ASSERT_EQ(tempShareLogPathList().size(), sharedBefore.size() + 1);
    EXPECT_TRUE(tempShareLogPathList().last().endsWith(screenshots()[0]));
}

// Taps go through the window, so they reach whatever lies at the point, as the user's do.
TEST_F(ScreenCaptureFixture, TheThumbnailFadesInAndTakesTapsWhileTheRestOfTheWindowStaysUsable) {
    test::ensureApp();
    QImage shot(40, 30, QImage::Format_ARGB32);
    shot.fill(Qt::blue);
    ScreenCaptureOverlay::grabber() = [shot] { return shot; };
    QWidget window;
    window.resize(800, 600);
    auto* below = new QPushButton(QStringLiteral("below"), &window);
    below->setGeometry(300, 100, 120, 40);
    int belowClicks = 0;
    QObject::connect(below, &QPushButton::clicked, [&] { ++belowClicks; });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kx::kWaitLimitMs));
    GlobalConfig::def().globalContext = &window;
    QStringList shared;
    GlobalConfig::def().setShareAppLogHook([&](QWidget*, const QString& type) { shared << type; });

    // Both taps must hide the thumbnail, but only the one away from the cancel icon may share,
    // with type OverlayEntry.
    struct Case {
        const char* name;
        bool onCancel;
        QStringList shared;
    } cases[] = {{"cancel icon", true, {}}, {"thumbnail", false, {QStringLiteral("OverlayEntry")}}};
    for (const Case& c : cases) {
        shared.clear();
        ScreenCaptureOverlay::showScreenCaptureOverlay();
        // A QPointer turns null when the thumbnail is destroyed, which is what the wait after the
        // tap looks for.
        QPointer<ScreenCaptureThumbnail> thumb = window.findChild<ScreenCaptureThumbnail*>();
        ASSERT_TRUE(thumb) << c.name;
        auto* fade = qobject_cast<QGraphicsOpacityEffect*>(thumb->graphicsEffect());
        ASSERT_TRUE(fade) << c.name;
        // Sampled at each progress step: reaching 1.0 alone would not tell a fade from a jump, so
        // a value strictly between 0 and 1 is required below.
        std::vector<double> opacities;
        QObject::connect(qobject_cast<OverlayAnimated*>(thumb->parentWidget()),
                         &OverlayAnimated::progressChanged, fade,
                         [&opacities, fade](double) { opacities.push_back(fade->opacity()); });
        ASSERT_TRUE(waitUntil([&] { return fade->opacity() == 1.0; })) << c.name;
        EXPECT_TRUE(std::any_of(opacities.begin(), opacities.end(), [](double o) { return o > 0 && o < 1; }))
            << c.name << ": it fades in";
        // At the left edge with its top 300 above the bottom: y = 300 in a window 600 high.
        EXPECT_EQ(thumb->mapTo(&window, QPoint()), QPoint(0, 600 - 300)) << c.name;

        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, below->geometry().center());
        EXPECT_EQ(belowClicks, 1) << c.name << ": the window beside the thumbnail stays usable";
        belowClicks = 0;

        // In the thumbnail's own coordinates: (30, 60) maps to (30, 360) in the window, given the
        // position checked above.
        const QPoint at = c.onCancel ? thumb->cancelRect().center() : QPoint(30, 60);
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, thumb->mapTo(&window, at));
        EXPECT_TRUE(waitUntil([&] { return thumb.isNull(); })) << c.name << ": the tap hides it";
        EXPECT_EQ(shared, c.shared) << c.name;
    }
    // The hook refers to the local list and globalContext to the local window, so both are cleared
    // before those go out of scope.
    GlobalConfig::def().setShareAppLogHook({});
    GlobalConfig::def().globalContext = nullptr;
}

TEST(DebugPage, DebugInformationJoinsTheLists) {
    // The lists are shared, so the checks use offsets from their earlier sizes.
    const size_t views = DebugPage::debugLastWidgetBuilderList().size();
    const size_t copies = DebugPage::debugLastCopyStringBuilderList().size();
    DebugPage::appendDebugLastInfo("pkg", "PackageInfo(appName: kx)", "{\"name\":\"linux\"}", "{}");
    ASSERT_EQ(DebugPage::debugLastWidgetBuilderList().size(), views + 3);
    ASSERT_EQ(DebugPage::debugLastCopyStringBuilderList().size(), copies + 1);
    // Index views + 1 is the second of the three new builders, the one for the device text.
    std::unique_ptr<QWidget> device(DebugPage::debugLastWidgetBuilderList()[views + 1](nullptr));
    EXPECT_EQ(qobject_cast<QLabel*>(device.get())->text(), "{\"name\":\"linux\"}");
    EXPECT_EQ(DebugPage::debugLastCopyStringBuilderList()[copies](nullptr),
              "PackageInfo(appName: kx){\"name\":\"linux\"}{}");
}

TEST(AssetSvgWidget, TintsTheKeypadIcons) {
    std::unique_ptr<AssetSvgWidget> icon(
        loadAssetSvgWidget("keyboard_backspace.svg", {}, QColor(0xFF785900u), Qt::KeepAspectRatio, 24, 24));
    ASSERT_TRUE(icon->isValid());
    QImage img(24, 24, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    // DrawChildren without DrawWindowBackground keeps the background transparent, so opaque pixels
    // come from the icon.
    icon->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    int tinted = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) {
            const QColor c = img.pixelColor(x, y);
            // Edge pixels are blended with transparency and may be off by rounding, so only opaque
            // ones are compared.
            if (c.alpha() == 255) {
                EXPECT_EQ(c.rgb(), QColor(0xFF785900u).rgb());
                ++tinted;
            }
        }
    // Guards against an empty drawing, for which the loop would check nothing.
    EXPECT_GT(tinted, 20);
    std::unique_ptr<AssetSvgWidget> missing(loadAssetSvgWidget("nope.svg"));
    EXPECT_FALSE(missing->isValid());
}

}  // namespace
}  // namespace kx
