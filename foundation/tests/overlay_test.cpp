/*
 * Shows toasts, the loading box and plain entries over a small real window, then checks grabbed
 * pixels, the registry of entries and whether the host lets input through. The fixture publishes
 * its window and a hand-stepped clock in the default configuration, which outlives a single test,
 * so TearDown has to put both back. Two kinds of time are at work: display times pass only when a
 * test advances the clock, while animations run on the real event loop and have to be waited for.
 * The tests without the fixture cover configuration lookup, the indicator builder, toast colours
 * and attaching a root.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include "foundation/config/global_app.h"
#include "foundation/config/global_config.h"
#include "foundation/config/global_theme.h"
#include "foundation/config/loading.h"
#include "foundation/config/overlays.h"
#include "foundation/nav/timer_source.h"
#include "foundation/overlay/notification_view.h"
#include "foundation/overlay/overlay_host.h"
#include "foundation/overlay/stroke_loading_widget.h"
#include "foundation/overlay/toast_widget.h"
#include "test_support/test_app.h"
#include "test_support/wait_until.h"

using namespace kx;

namespace {

// A light main window published as the application's root, with the overlays' display times
// on a hand-stepped clock.
class OverlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureApp();
        root = std::make_unique<QWidget>();
        root->resize(360, 260);
        // Makes the window paint its palette colour, the known background that the pixel counts
        // below compare with.
        root->setAutoFillBackground(true);
        QPalette pal = root->palette();
        pal.setColor(QPalette::Window, QColor(0xF4, 0xF1, 0xEC));
        root->setPalette(pal);
        auto* layout = new QVBoxLayout(root.get());
        layout->addWidget(new QLabel(QStringLiteral("page")), 0, Qt::AlignTop | Qt::AlignLeft);
        // Text under the centred toast, for its blur to blur.
        auto* under = new QLabel(QStringLiteral("|||| |||| |||| |||| ||||"));
        QFont big = under->font();
        big.setPixelSize(40);
        under->setFont(big);
        layout->addWidget(under, 1, Qt::AlignCenter);
        GlobalConfig::def().globalContext = root.get();
        // Toasts take their display time from this source, so it is in place before a test can
        // show one.
        GlobalConfig::def().timers = &clock;
        root->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get(), kx::kWaitLimitMs));
    }
    void TearDown() override {
        // The order matters: the loading box is hidden while its window and the clock still exist,
        // and the configuration lets go of both before they are destroyed.
        hideLoading();
        GlobalConfig::def().timers = &defaultTimerSource();
        GlobalConfig::def().globalContext = nullptr;
        root.reset();
    }

    static bool settled(OverlayAnimated* entry, double progress) {
        // qFuzzyCompare is relative and does not work against 0, so both sides are shifted by 1.
        // The null check ends the wait in failure when there is no entry.
        return QTest::qWaitFor([&] { return entry && qFuzzyCompare(entry->progress() + 1, progress + 1); },
                               kx::kWaitLimitMs);
    }

    // Pixels that differ clearly from the window's background inside the rectangle.
    int changedPixels(const QImage& image, const QRect& area) const {
        const QColor background(0xF4, 0xF1, 0xEC);
        int changed = 0;
        // QRect's bottom and right are the last pixels inside the rectangle, hence the <= in both
        // loops.
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Sums the differences of the three channels. A shift of 20 in each gives 60 and
                // does not count yet, so a faint change of shade is left out.
                if (std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                        std::abs(c.blue() - background.blue()) >
                    60)
                    ++changed;
            }
        }
        return changed;
    }

    static void save(const QImage& image, const char* name) {
        // Pictures are written only if the variable names a folder; otherwise the test leaves no
        // files behind.
        const QByteArray dir = qgetenv("KX_SCREENSHOT_DIR");
        if (!dir.isEmpty()) image.save(QDir(QString::fromLocal8Bit(dir)).filePath(QString::fromLatin1(name)));
    }

    // Declared before the window, so it is destroyed after it and outlives the entries that use
    // it.
    ManualTimerSource clock;
    std::unique_ptr<QWidget> root;
};

}  // namespace

TEST_F(OverlayTest, ScreenshotShowsTheToastAndTheLoadingOverlay) {
    QPointer<OverlayAnimated> entry = toastBlur(QStringLiteral("Saved to the engraver"));
    ASSERT_TRUE(entry);
    // The grab has to wait for the end of the way in, or the bubble would be caught half faded.
    ASSERT_TRUE(settled(entry, 1.0));
    QImage shot = root->grab().toImage();
    save(shot, "toast.png");

    // For the 360 by 260 window this is the band from (90, 90), 180 wide and 60 high.
    const QRect middle(root->width() / 4, root->height() / 2 - 40, root->width() / 2, 60);
    EXPECT_GT(changedPixels(shot, middle), 500) << "the dark bubble lies over the middle of the window";
    int white = 0;
    for (int y = middle.top(); y <= middle.bottom(); ++y)
        for (int x = middle.left(); x <= middle.right(); ++x)
            white += shot.pixelColor(x, y).lightness() > 230;
    EXPECT_GT(white, 20) << "its text is light";

    // The bars of the page run on under the bubble's lower edge: blurred inside, sharp beside it
    // (unblurred, the tint alone leaves about 40 % of their contrast).
    auto* view = entry->findChild<NotificationView*>();
    auto* bubbleOwner = entry->findChild<ToastWidget*>();
    ASSERT_TRUE(view && bubbleOwner);
    // The bubble's rectangle is relative to the toast. Adding the content's corner, mapped from
    // the view up to the window, gives the coordinates in which the picture is read.
    const QRect bubble =
        bubbleOwner->bubbleRect().translated(view->mapTo(root.get(), view->contentRect().topLeft()));
    // Contrast is the lightest minus the darkest pixel on one stretch of a row: large across sharp
    // bars, small where they are blurred together.
    auto contrast = [&](int y, int from, int to) {
        int lo = 255, hi = 0;
        for (int x = from; x < to; ++x) {
            lo = std::min(lo, shot.pixelColor(x, y).lightness());
            hi = std::max(hi, shot.pixelColor(x, y).lightness());
        }
        return hi - lo;
    };
    const int row = bubble.bottom() - 3;
    // If the bars beside the bubble have a contrast of 240, the inside must stay below 40. The
    // tint alone would leave about 96, so only a real blur passes.
    EXPECT_LT(contrast(row, bubble.left() + 12, bubble.right() - 12), contrast(row, 0, bubble.left() - 2) / 6)
        << "the toast blurs what lies behind it";

    // The clock has not moved, so the first toast is still up and the next picture holds both
    // toasts and the loading box.
    QPointer<OverlayAnimated> info = toastInfo(QStringLiteral("Laser head homed"));
    ASSERT_TRUE(settled(info, 1.0));
    ASSERT_TRUE(showLoading());
    QTest::qWait(20);
    shot = root->grab().toImage();
    save(shot, "toast_and_loading.png");

    int infoBubble = 0;
    // Only pixels of exactly the toast's colour count, so its text and smoothed edges are left
    // out.
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x < root->width(); ++x) infoBubble += shot.pixel(x, y) == QColor(0xFFE9E1D8u).rgb();
    EXPECT_GT(infoBubble, 3000) << "the info toast's light bubble lies at the top";

    // The spinner box reaches below the centred toast, over the bare window.
    const QColor boxBottom = shot.pixelColor(root->width() / 2 - 20, root->height() / 2 + 20);
    // The sample lies at (160, 150), where the bare window would have a lightness of 240.
    EXPECT_LT(boxBottom.lightness(), 200) << "the loading box darkens the window";
    const QRect ring(root->width() / 2 - 18, root->height() / 2 - 18, 36, 36);
    int whiteRing = 0;
    // The bare window has a lightness of exactly 240, so the strict comparison keeps it from being
    // counted as part of the ring.
    for (int y = ring.top(); y <= ring.bottom(); ++y)
        for (int x = ring.left(); x <= ring.right(); ++x)
            whiteRing += shot.pixelColor(x, y).lightness() > 240;
    EXPECT_GT(whiteRing, 60) << "the white spinner ring shows";
}

TEST_F(OverlayTest, AToastHidesAfterTwoSecondsAndLeavesTheRegistry) {
    QPointer<OverlayAnimated> first = toastBlur(QStringLiteral("one"));
    QPointer<OverlayAnimated> second = toastInfo(QStringLiteral("two"));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(GlobalConfig::def().overlayEntryCount(), 2) << "both toasts show";
    ASSERT_TRUE(settled(first, 1.0));
    ASSERT_TRUE(settled(second, 1.0));

    clock.advance(1999);
    // One millisecond before the two seconds are up, nothing may have started to fade.
    EXPECT_DOUBLE_EQ(first->progress(), 1.0) << "still fully shown";
    clock.advance(1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.isNull() && second.isNull(); }, kx::kWaitLimitMs))
        << "each hides with its 300 ms animation, then deletes itself";
    EXPECT_EQ(GlobalConfig::def().overlayEntryCount(), 0);
}

TEST_F(OverlayTest, HidingDuringTheWayInWaitsForItToFinish) {
    QPointer<OverlayAnimated> entry = showOverlay(nullptr);  // stays until hidden
    ASSERT_TRUE(entry);
    // The request comes while the entry is still on its way in. It is kept rather than dropped:
    // the entry is not dismissed yet, but it goes by itself later.
    entry->hideAnimated();
    EXPECT_FALSE(entry->isDismissed());
    EXPECT_TRUE(QTest::qWaitFor([&] { return entry.isNull(); }, kx::kWaitLimitMs));
    // Stepping the clock far ahead after the entry is gone checks that no timer left behind still
    // reaches for it.
    clock.advance(100000);
}

TEST_F(OverlayTest, WithoutARootNothingShows) {
    // With no root there is no layer to put an entry on, so the calls answer null and the caller
    // has to expect that.
    GlobalConfig::def().globalContext = nullptr;
    EXPECT_EQ(toastBlur(QStringLiteral("nowhere")), nullptr);
    EXPECT_EQ(showOverlay(nullptr), nullptr);
    EXPECT_EQ(showLoading(), nullptr);
}

TEST_F(OverlayTest, TheHostStaysOnTopAndLetsInputThroughUnlessLoading) {
    OverlayHost* host = OverlayHost::install(root.get());
    toastBlur(QStringLiteral("passing"));
    EXPECT_TRUE(host->testAttribute(Qt::WA_TransparentForMouseEvents)) << "toasts ignore input";
    auto* late = new QLabel(QStringLiteral("added later"), root.get());
    late->show();
    QTest::qWait(1);
    // The last child of a widget is the topmost one. The late label was added above the host,
    // which has to move itself back to the end once events are processed.
    EXPECT_EQ(root->children().last(), host);
    showLoading();
    // Loading blocks the page by making the host take mouse input, and hiding it has to give the
    // input back even though the toast is still there.
    EXPECT_FALSE(host->testAttribute(Qt::WA_TransparentForMouseEvents));
    hideLoading();
    EXPECT_TRUE(host->testAttribute(Qt::WA_TransparentForMouseEvents));
}

// The window closes while a toast and an overlay that stays until hidden still show: the entries
// go with it and leave the registry as they go, without being asked anything once they are no
// longer entries (a sanitizer sees it if they are).
TEST_F(OverlayTest, EntriesGoingWithTheirWindowLeaveTheRegistry) {
    QPointer<OverlayAnimated> toast = toastBlur(QStringLiteral("saved"));
    QPointer<OverlayAnimated> staying = showOverlay(nullptr);
    ASSERT_TRUE(toast && staying);
    ASSERT_EQ(GlobalConfig::def().overlayEntryCount(), 2);
    // The key is copied first, because the toast cannot be asked for it after the window is gone.
    const QString key = toast->key();
    root.reset();
    EXPECT_TRUE(toast.isNull() && staying.isNull());
    EXPECT_EQ(GlobalConfig::def().overlayEntryCount(), 0);
    EXPECT_EQ(GlobalConfig::def().overlayEntry(key), nullptr);
}

TEST(GlobalConfigTest, LookupsFallBackToTheDefaultConfigurationAndTheme) {
    test::ensureApp();
    // This widget has no scope above it, so the lookup ends at the default configuration.
    QWidget plain;
    EXPECT_EQ(&GlobalConfig::of(&plain), &GlobalConfig::def());
    EXPECT_EQ(GlobalTheme::of(&plain).textTitleStyle.color, QColor(0xFF785900u));

    // Declared before the widget, so it outlives the scope that points to it. The lookup starts at
    // the child and finds the scope on its parent.
    GlobalConfig own;
    QWidget scoped;
    new GlobalConfigScope(&scoped, &own);
    auto* child = new QWidget(&scoped);
    EXPECT_EQ(&GlobalConfig::of(child), &own);

    GlobalConfig::install(&own);
    EXPECT_EQ(&GlobalConfig::def(), &own);
    // The configuration is a local object, so it has to be taken out again before it goes out of
    // scope, or the default would point to a dead one.
    GlobalConfig::uninstall(&own);
    EXPECT_NE(&GlobalConfig::def(), &own);
}

TEST(GlobalConfigTest, TheIndicatorBuilderGivesTheSpinnerToOverlaysAndARingToOthers) {
    test::ensureApp();
    GlobalConfig config;
    QWidget parent;
    // The name passed in decides: "OverlayEntry" gets the 36-pixel stroke spinner, the other name
    // a 28-pixel ring.
    auto* forOverlay = config.loadingIndicatorBuilder(&parent, QStringLiteral("OverlayEntry"), std::nullopt);
    auto* forPage = config.loadingIndicatorBuilder(&parent, QStringLiteral("ScrollPage"), 0.5);
    EXPECT_TRUE(forOverlay->findChild<StrokeLoadingWidget*>());
    EXPECT_EQ(forOverlay->size(), QSize(36, 36));
    EXPECT_FALSE(forPage->findChild<StrokeLoadingWidget*>());
    EXPECT_EQ(forPage->size(), QSize(28, 28));
    EXPECT_DOUBLE_EQ(StrokeLoadingWidget::stepFor(120), 2.0);
}

TEST(ToastWidgetTest, TextIsWhiteOnTheDefaultBackgroundAndDarkOnALightOne) {
    test::ensureApp();
    ToastWidget dark(new QLabel(QStringLiteral("a")));
    // The text colour follows the background: white on the dark default, a slightly transparent
    // black on the light colour.
    EXPECT_EQ(dark.foregroundColor(), QColor(Qt::white));
    EXPECT_EQ(dark.backgroundColor().rgb(), QColor(0x33, 0x33, 0x33).rgb());
    EXPECT_NEAR(dark.backgroundColor().alphaF(), 0.6, 0.01);
    ToastWidget light(new QLabel(QStringLiteral("b")), QColor(0xFFE9E1D8u));
    EXPECT_EQ(light.foregroundColor(), QColor(0, 0, 0, 222));
}

TEST(GlobalConfigTest, AttachingTheRootPublishesItAndItsOverlayLayer) {
    test::ensureApp();
    QWidget window;
    auto* page = new QWidget(&window);
    GlobalApp::attach(&window);
    EXPECT_EQ(GlobalConfig::def().globalContext, &window);
    EXPECT_EQ(&GlobalConfig::of(page), &GlobalConfig::def());
    EXPECT_EQ(GlobalConfig::def().findOverlayState(), OverlayHost::of(&window));
    EXPECT_TRUE(OverlayHost::of(&window));
    // The window is local while the configuration lives on, so the pointer is cleared before the
    // window is destroyed.
    GlobalConfig::def().globalContext = nullptr;
}
