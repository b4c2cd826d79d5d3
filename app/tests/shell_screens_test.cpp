/*
 * Takes one application per language through the home page, the connect page with a simulated
 * device, the settings dialog and the materials page, keeping a picture at each stop. The language
 * comes from the stored locale entries, written before startApp(). Each screen is closed before
 * the next opens, so one picture does not show the remains of another.
 */
#include "app/local_materials_page.h"
#include "app/tests/shell_fixture.h"

namespace kx::test {
namespace {

// Renders the home, connect and materials screens in both languages. With KX_SCREENSHOT_DIR set
// the pictures are kept there for a person to look at.
using ShellScreens = ShellFixture;

TEST_F(ShellScreens, HomeConnectAndMaterialsInChineseAndEnglish) {
    for (const char* language : {"zh", "en"}) {
        SCOPED_TRACE(language);
        const bool english = QLatin1String(language) == QLatin1String("en");
        qvsPut(QStringLiteral("UserLocaleLanguage"), QString::fromLatin1(language));
        qvsPut(QStringLiteral("UserLocaleCountry"), english ? QStringLiteral("US") : QStringLiteral("CN"));
        startApp();
        const QImage homeShot = keep(app.get(), QStringLiteral("home_%1").arg(language));
        ASSERT_EQ(homeShot.size(), QSize(1280, 800));
        // The panel colour of the app bar at its top left.
        EXPECT_EQ(homeShot.pixelColor(2, 2), QColor(0xFFE9E1D8u));

        // The simulator runs before the connect page opens, so that there is a device tile to wait
        // for.
        startSim();
        ConnectDevice* page = openConnect();
        ASSERT_TRUE(page);
        ASSERT_TRUE(waitForTile(page));
        settle();
        // Ends the route's transition at once, so the picture doesn't catch the page halfway.
        dialogs()->topRoute()->finishTransition();
        keep(app.get(), QStringLiteral("connect_%1").arg(language));
        closeConnect(page);
        sim.reset();

        click(home()->settingsButton());
        DialogPageRoute* settings = waitForDialog();
        ASSERT_TRUE(settings);
        settle();
        keep(app.get(), QStringLiteral("settings_dialog_%1").arg(language));
        settings->complete();
        ASSERT_TRUE(waitUntil([&] { return !dialogs()->isVisible(); }));

        click(home()->materialTile());
        // Depth 2 is the home page plus the page just pushed.
        ASSERT_TRUE(waitUntil([&] { return navigator()->depth() == 2; }));
        auto* materials = qobject_cast<LocalMaterialsPage*>(navigator()->topRoute()->page());
        ASSERT_TRUE(materials);
        ASSERT_TRUE(waitUntil([&] { return materials->tileOf(15) != nullptr; }));
        click(materials->tileOf(15)->parentWidget());
        settle();
        keep(app.get(), QStringLiteral("materials_%1").arg(language));
        // Closing here lets the next round start with its own stored language.
        closeApp();
    }
}

}  // namespace
}  // namespace kx::test
