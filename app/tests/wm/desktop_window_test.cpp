#include "app/desktop_window.h"

#include <gtest/gtest.h>

#include <QScreen>
#include <QSignalSpy>

#include "app/tests/gui_design_fixture.h"

namespace kx::test {
namespace {

// Which desktop the test runs on, as its ctest entry says: "openbox" when the window manager
// runs, "none" on a bare X server.
QString windowManager() {
    return qEnvironmentVariable("KX_WINDOW_MANAGER");
}

QRect globalRect(const QWidget* widget) {
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

QString text(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The program's window as the desktop shows it, in either language: framed by the window
// manager, or alone on the screen.
class DesktopWindowTest : public GuiDesignFixture, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        GuiDesignFixture::SetUp();
        // The screens lay out for the real screen here, not the tests' usual one.
        ViewMetrics::setScreenSizeSource({});
        platformLocale = QLocale(QString::fromLatin1(GetParam()));
    }

    // Grabs the whole screen, window manager's frame included, under KX_SCREENSHOT_DIR.
    void keepScreen(const QString& step) {
        const QString dir = qEnvironmentVariable("KX_SCREENSHOT_DIR");
        if (dir.isEmpty()) return;
        QScreen* screen = app->screen();
        const QString name = QStringLiteral("window-%1-%2x%3-%4-%5")
                                 .arg(windowManager().isEmpty() ? QStringLiteral("any") : windowManager())
                                 .arg(screen->size().width())
                                 .arg(screen->size().height())
                                 .arg(QString::fromLatin1(GetParam()), step);
        QDir().mkpath(dir);
        screen->grabWindow(0).save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
};

TEST_P(DesktopWindowTest, FitsTheScreenWithItsFrameAndKeepsItsSize) {
    app = std::make_unique<MyApp>(shellHost);
    DesktopWindow* desktop = DesktopWindow::prepare(app.get());
    QSignalSpy settled(desktop, &DesktopWindow::settled);
    navigator()->setTransitionDuration(0);
    app->show();
    ASSERT_TRUE(desktop->isSettled() || settled.wait(kWaitLimitMs)) << "the window never settled";
    settle();

    QScreen* screen = app->screen();
    const QRect area = screen->availableGeometry();
    const QRect frame = app->frameGeometry();
    EXPECT_TRUE(area.contains(frame))
        << "frame " << text(frame).toStdString() << " outside the work area " << text(area).toStdString();
    if (windowManager() == QLatin1String("openbox")) {
        EXPECT_TRUE(desktop->isManaged());
        EXPECT_NE(frame, app->geometry()) << "no frame: the window manager did not manage the window";
        EXPECT_TRUE(app->isMaximized());
    } else if (windowManager() == QLatin1String("none")) {
        EXPECT_FALSE(desktop->isManaged());
        EXPECT_EQ(app->geometry(), area);
        // Nothing else keeps its size there.
        EXPECT_EQ(app->minimumSize(), app->size());
        EXPECT_EQ(app->maximumSize(), app->size());
    }
    keepScreen(QStringLiteral("home"));

    click(home()->creationTile());
    ASSERT_TRUE(waitUntil([&] { return designPage() != nullptr; }));
    KXCreationPage* page = designPage();
    ASSERT_TRUE(waitUntil([&] { return page->designLayout()->basicsBar()->isVisible(); }));
    settle();
    // The lowest row of the design page's tools, where a window pushed down loses its labels first.
    const QRect bar = globalRect(page->designLayout()->basicsBar());
    EXPECT_TRUE(area.contains(bar)) << "tool row " << text(bar).toStdString() << " outside the work area "
                                    << text(area).toStdString();
    EXPECT_TRUE(globalRect(app.get()).contains(bar));
    keepScreen(QStringLiteral("design"));
}

INSTANTIATE_TEST_SUITE_P(Languages, DesktopWindowTest, ::testing::Values("zh_CN", "en_US"));

}  // namespace
}  // namespace kx::test
