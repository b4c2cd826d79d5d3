#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "foundation/log_share/share_app_log.h"
#include "foundation/util/file_folders.h"
#include "ui_kit/capture/screen_capture_overlay.h"
#include "ui_kit/debug/debug_page.h"
#include "ui_kit/widget_ex/asset_svg_widget.h"

namespace kx {
namespace {

class ScreenCaptureFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        setFileDirectoryForTesting(dir.path());
        savedGrabber = ScreenCaptureOverlay::grabber();
        savedToast = ScreenCaptureOverlay::failureToast();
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
    QFile blocker(dir.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(ScreenCaptureOverlay::saveScreenCapture(dir.filePath("blocker/x.png")))
        << "a file stands in the way";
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
    ASSERT_EQ(tempShareLogPathList().size(), sharedBefore.size() + 1);
    EXPECT_TRUE(tempShareLogPathList().last().endsWith(screenshots()[0]));
}

TEST(DebugPage, DebugInformationJoinsTheLists) {
    const size_t views = DebugPage::debugLastWidgetBuilderList().size();
    const size_t copies = DebugPage::debugLastCopyStringBuilderList().size();
    DebugPage::appendDebugLastInfo("pkg", "PackageInfo(appName: kx)", "{\"name\":\"linux\"}", "{}");
    ASSERT_EQ(DebugPage::debugLastWidgetBuilderList().size(), views + 3);
    ASSERT_EQ(DebugPage::debugLastCopyStringBuilderList().size(), copies + 1);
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
    icon->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    int tinted = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) {
            const QColor c = img.pixelColor(x, y);
            if (c.alpha() == 255) {
                EXPECT_EQ(c.rgb(), QColor(0xFF785900u).rgb());
                ++tinted;
            }
        }
    EXPECT_GT(tinted, 20);
    std::unique_ptr<AssetSvgWidget> missing(loadAssetSvgWidget("nope.svg"));
    EXPECT_FALSE(missing->isValid());
}

}  // namespace
}  // namespace kx
