/*
 * Pushes and pops pages on a Navigator while a LifecycleNavigatorObserver watches it, then checks
 * which visibility calls the pages received. Pages and their tabs append to one log owned by the
 * test, and callsOf picks a single page's history out of it. The log is declared before the
 * Navigator in both tests, so it outlives the pages that hold a pointer to it.
 */
#include "ui_kit/tab/page_lifecycle.h"

#include <gtest/gtest.h>

#include <QStackedWidget>
#include <QVBoxLayout>

#include "foundation/nav/navigator.h"

namespace kx {
namespace {

// A page that writes each lifecycle call into a shared log as "<name> visible|invisible".
class RecordingPage : public QWidget, public PageLifecycleAware {
public:
    RecordingPage(QString name, QStringList* log) : name_(std::move(name)), log_(log) {}
    void onPageVisible() override { log_->append(name_ + " visible"); }
    void onPageInvisible() override { log_->append(name_ + " invisible"); }

private:
    QString name_;
    QStringList* log_;
};

// A route page holding a page view of two tab pages, both tracked, the first on show.
RecordingPage* tabbedPage(const QString& name, QStringList* log) {
    auto* page = new RecordingPage(name, log);
    auto* tabs = WidgetLifecycleEx::pageLifecycle(new QStackedWidget);
    for (int i = 0; i < 2; ++i)
        tabs->addWidget(WidgetLifecycleEx::pageChildLifecycle(
            new RecordingPage(name + QStringLiteral(".tab%1").arg(i), log), i));
    (new QVBoxLayout(page))->addWidget(tabs);
    return page;
}

// Compares the whole first word, so asking for "design" skips "design.tab0 visible". A line such
// as "home invisible" yields "invisible", and the order of the log is kept.
QStringList callsOf(const QStringList& log, const QString& name) {
    QStringList out;
    for (const QString& line : log)
        if (line.section(QLatin1Char(' '), 0, 0) == name) out << line.section(QLatin1Char(' '), 1);
    return out;
}

// On screen the pages also see show and hide events; each change must still arrive once.
class LifecycleNavigatorObserverTest : public testing::TestWithParam<bool> {};

TEST_P(LifecycleNavigatorObserverTest, RoutesHearWhenTheyAreCoveredAndUncovered) {
    const bool onScreen = GetParam();
    QStringList log;
    LifecycleNavigatorObserver observer;
    Navigator nav;
    // With no transition time the test needs no wait after a push or pop, and reads the log right
    // after the last call.
    nav.setTransitionDuration(0);
    nav.resize(320, 240);
    if (onScreen) nav.show();
    observer.observe(&nav);

    nav.push(new RecordingPage(QStringLiteral("home"), &log));
    nav.push(tabbedPage(QStringLiteral("design"), &log));
    nav.pop();

    EXPECT_EQ(callsOf(log, "home"), QStringList({"visible", "invisible", "visible"}));
    EXPECT_EQ(callsOf(log, "design"), QStringList({"visible", "invisible"}));
    EXPECT_EQ(callsOf(log, "design.tab0"), QStringList({"visible", "invisible"}));
    EXPECT_TRUE(callsOf(log, "design.tab1").isEmpty()) << "a tab not on show stays unseen";
}

INSTANTIATE_TEST_SUITE_P(OffAndOnScreen, LifecycleNavigatorObserverTest, testing::Bool(),
                         [](const auto& info) { return info.param ? "OnScreen" : "OffScreen"; });

TEST(LifecycleNavigatorObserver, PagesAlreadyOnTheNavigatorAreTakenAsTheyStand) {
    QStringList log;
    Navigator nav;
    nav.setTransitionDuration(0);
    nav.push(new RecordingPage(QStringLiteral("home"), &log));
    nav.push(new RecordingPage(QStringLiteral("settings"), &log));
    // Attached only after both pushes, the observer reports just the top page as visible; the
    // covered home page gets no call until the pop uncovers it. Comparing the whole log also fixes
    // the order: settings goes invisible before home turns visible.
    LifecycleNavigatorObserver observer;
    observer.observe(&nav);
    EXPECT_EQ(log, QStringList({"settings visible"}));
    nav.pop();
    EXPECT_EQ(log, QStringList({"settings visible", "settings invisible", "home visible"}));
}

}  // namespace
}  // namespace kx
