/*
 * Tests the application shell from its text tables up to its navigation: which locale is chosen,
 * how the first frame looks, where the engraver port comes from, what the back key does and how
 * open screens follow a language switch. Tests of start-up set the stored entries, platformLocale
 * or Qt's look first and start the application afterwards, while the language switch acts on one
 * already running. Table lookups and port parsing are checked directly; results that come through
 * the event loop are awaited with waitUntil. FirstPaintLook records a widget's state at its first
 * paint, for comparison with the settled window.
 */
#include <QLabel>
#include <QProcessEnvironment>

#include "app/local_materials_page.h"
#include "app/tests/shell_fixture.h"
#include "design/workspace/canvas_design_layout_controller.h"
#include "project/product/kx_product.h"
#include "ui_kit/dialog/normal_dialog.h"
#include "ui_kit/l10n/tq_module.h"

namespace kx::test {
namespace {

using Shell = ShellFixture;

AppLocale loc(const QString& name) {
    return AppLocale::parse(name);
}

TEST_F(Shell, TheApplicationTablesAreRegisteredFirstAndServeEveryTextClass) {
    installAppLocalizations();
    AppLocalizations::instance().setLocale(loc("en_US"));
    // Addresses are compared, not texts: the registered table must be this very object. TQModule
    // has a table for the same language, so the order of registration decides which one is found.
    EXPECT_EQ(IntlLookup::tableFor(QStringLiteral("en")), &S::tables().en);
    EXPECT_EQ(S::appTitle(), QStringLiteral("Vandor"));
    // This text belongs to TQModule although the registered table is that of S, so one
    // registration has to serve both classes.
    EXPECT_EQ(TQModule::scanDevices(), QStringLiteral("Scan Devices"));
    AppLocalizations::instance().setLocale(loc("zh_CN"));
    EXPECT_EQ(IntlLookup::tableFor(QStringLiteral("zh")), &S::tables().zh);
    EXPECT_EQ(S::appTitle(), QStringLiteral("Vandor雕刻机"));
    EXPECT_EQ(TQModule::scanDevices(), QStringLiteral("发现设备"));
    // Loading again keeps the first registered table; a name without a table registers nothing.
    EXPECT_FALSE(IntlLookup::registerTable(QStringLiteral("zh"), &TQModule::tables().zh));
    EXPECT_FALSE(S::initializeMessages(QStringLiteral("fr_FR")));
    // The name isn't matched literally: a hyphen and small letters are accepted for the English
    // table.
    EXPECT_TRUE(S::initializeMessages(QStringLiteral("en-us")));
}

TEST_F(Shell, TheLocaleIsTheStoredChoiceElseThePlatformsResolvedToChineseOrEnglish) {
    struct Case {
        const char* name;
        std::optional<QString> storedLanguage, storedCountry;
        QString platform;
        QString expected;
    };
    // An unsupported platform language gives plain "zh" without a country, while a supported one
    // keeps its own: en_GB stays en_GB and does not become en_US.
    const Case cases[] = {
        {"french platform falls back to Chinese", {}, {}, "fr_FR", "zh"},
        {"english platform", {}, {}, "en_GB", "en_GB"},
        {"stored English wins over the platform", "en", "US", "zh_CN", "en_US"},
        {"stored Chinese wins over the platform", "zh", "CN", "en_US", "zh_CN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [key, value] : {std::pair{QStringLiteral("UserLocaleLanguage"), c.storedLanguage},
                                         std::pair{QStringLiteral("UserLocaleCountry"), c.storedCountry}}) {
            // A row without a stored value has to delete the key. An entry left from earlier would
            // win over the platform locale and hide what the row tests.
            if (value)
                qvsPut(key, *value);
            else
                qvsDelete(key);
        }
        platformLocale = QLocale(c.platform);
        startApp();
        EXPECT_EQ(app->currentLocale().name(), c.expected);
        // Only the language part decides the expected text: en_GB and en_US both want "Creation",
        // zh and zh_CN the Chinese word.
        const bool english = c.expected.startsWith(QLatin1String("en"));
        EXPECT_EQ(TQModule::creation(), english ? QStringLiteral("Creation") : QStringLiteral("创作"));
        closeApp();
    }
}

// What the named widget is painted with the first time, and where the design entry stands then.
class FirstPaintLook : public QObject {
public:
    // A filter on the application object sees events for widgets that don't exist yet, so this can
    // be set up before the window is built.
    explicit FirstPaintLook(QString objectName) : objectName_(std::move(objectName)) {
        qApp->installEventFilter(this);
    }
    ~FirstPaintLook() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The filter runs before the widget handles its paint event, so the values are those the
        // first paint starts from. The painted flag keeps later paints from overwriting them.
        if (event->type() == QEvent::Paint && !painted && watched->objectName() == objectName_) {
            const auto* widget = static_cast<QWidget*>(watched);
            painted = true;
            families = widget->font().families();
            window = widget->palette().color(QPalette::Window);
            creationTile = placeOf(widget->window()->findChild<QWidget*>(QStringLiteral("creationTile")));
        }
        // The base class returns false, so the event goes on to the widget and painting is not
        // disturbed.
        return QObject::eventFilter(watched, event);
    }
    // "x,y wxh" in window coordinates.
    static std::string placeOf(const QWidget* widget) {
        // A missing widget gives an empty string, which cannot equal the place of a real one.
        if (!widget) return {};
        const QPoint at = widget->mapTo(widget->window(), QPoint());
        return QStringLiteral("%1,%2 %3x%4")
            .arg(at.x())
            .arg(at.y())
            .arg(widget->width())
            .arg(widget->height())
            .toStdString();
    }
    // Also what the test waits for: the other fields hold nothing useful until this is true.
    bool painted = false;
    QStringList families;
    QColor window;
    std::string creationTile;

private:
    QString objectName_;
};

TEST_F(Shell, TheFirstFrameIsDrawnInTheThemeAndTheLayoutItKeeps) {
    // As on a first start: the application still has Qt's own look, and the window is built and
    // shown from the running event loop.
    QApplication::setFont(QFont(QStringLiteral("DejaVu Serif"), 17));
    QApplication::setPalette(QPalette(Qt::darkCyan));
    // Lets events already queued run before the window exists.
    QCoreApplication::processEvents();

    // Has to exist before the window is shown, or the first paint would be missed.
    FirstPaintLook look(QStringLiteral("deviceLabel"));
    // The body runs once waitUntil turns the event loop; until then no window has been built by
    // this test.
    QTimer::singleShot(0, qApp, [this] {
        app = std::make_unique<MyApp>(shellHost);
        app->resize(1280, 800);
        app->show();
    });
    ASSERT_TRUE(waitUntil([&] { return look.painted; }));
    EXPECT_EQ(look.families.join(QLatin1Char(',')).toStdString(),
              QApplication::font().families().join(QLatin1Char(',')).toStdString());
    // The comparison above would also pass if the application had left the DejaVu Serif font in
    // place; asking for Lato rules that out.
    EXPECT_TRUE(look.families.contains(QStringLiteral("Lato")));
    EXPECT_EQ(look.window.name().toStdString(),
              MyApp::themePalette().color(QPalette::Window).name().toStdString());

    // Gives a late relayout time to happen. If the tile moved after the first frame, its recorded
    // place would differ from its place now.
    QTest::qWait(50);
    settle();
    EXPECT_EQ(look.creationTile, FirstPaintLook::placeOf(home()->creationTile()));
}

TEST_F(Shell, EngraverPortComesFromTheArgumentsElseTheEnvironment) {
    QProcessEnvironment withVariable;
    withVariable.insert(QStringLiteral("KX_ENGRAVER_PORT"), QStringLiteral("/dev/pts/env"));
    const QProcessEnvironment none;
    struct Case {
        QStringList arguments;
        const QProcessEnvironment& environment;
        std::optional<QString> expected;
    };
    // Both spellings of the option are read, and an argument wins over the variable: /dev/pts/7 is
    // chosen although the environment names /dev/pts/env. An option with a missing or empty value
    // gives no port.
    const Case cases[] = {
        {{"kestrix", "--engraver-port", "/dev/pts/7"}, none, "/dev/pts/7"},
        {{"kestrix", "--engraver-port=/dev/pts/8"}, none, "/dev/pts/8"},
        {{"kestrix", "--engraver-port", "/dev/pts/7"}, withVariable, "/dev/pts/7"},
        {{"kestrix"}, withVariable, "/dev/pts/env"},
        {{"kestrix", "--engraver-port"}, none, std::nullopt},
        {{"kestrix", "--engraver-port="}, none, std::nullopt},
        {{"kestrix"}, none, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        EXPECT_EQ(EngraverPort::fromArguments(c.arguments, c.environment), c.expected);
    }
    // Only an existing device node is added.
    EXPECT_FALSE(EngraverPort::use(QStringLiteral("/no/such/port")));
    // The temporary directory exists but is no device node, so existence alone must not be enough.
    EXPECT_FALSE(EngraverPort::use(QDir::tempPath()));
    // A refused path must leave no port behind.
    EXPECT_FALSE(EngraverPort::current().has_value());
}

TEST_F(Shell, BackOnTheHomePageAsksBeforeExiting) {
    startApp();
    ASSERT_EQ(route(), QStringLiteral("home"));
    pressBack();
    DialogPageRoute* question = waitForDialog();
    ASSERT_TRUE(question);
    auto* dialog = question->page()->findChild<IosNormalDialog*>();
    if (!dialog) dialog = qobject_cast<IosNormalDialog*>(question->page());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->texts().message, TQModule::exitapp());
    click(dialog->cancelButton());
    ASSERT_TRUE(waitUntil([&] { return !dialogs()->hasOpenDialog(); }));
    // Cancelling closes the question without recording an exit.
    EXPECT_TRUE(exits.isEmpty());

    pressBack();
    // The first question has been closed, so the route and the dialog are looked up again rather
    // than reused.
    question = waitForDialog();
    ASSERT_TRUE(question);
    dialog = question->page()->findChild<IosNormalDialog*>();
    if (!dialog) dialog = qobject_cast<IosNormalDialog*>(question->page());
    click(dialog->confirmButton());
    ASSERT_TRUE(waitUntil([&] { return !exits.isEmpty(); }));
    // Comparing the whole list demands exactly one exit, with 0; a second one would fail as well.
    EXPECT_EQ(exits, QList<int>{0});
}

TEST_F(Shell, BackClosesTheTopPageUnlessTheDesignPageShowsItsPreview) {
    startApp();
    click(home()->materialTile());
    ASSERT_TRUE(waitUntil([&] { return navigator()->depth() == 2; }));
    EXPECT_EQ(route(), QStringLiteral("materials"));
    pressBack();
    ASSERT_TRUE(waitUntil([&] { return navigator()->depth() == 1; }));
    EXPECT_FALSE(dialogs()->hasOpenDialog());
    // The home page is active again and owns the record.
    EXPECT_EQ(route(), QStringLiteral("home"));
    EXPECT_TRUE(creations.empty());

    auto controller = std::make_shared<CanvasDesignLayoutController>(
        CreationMixin::tqProduct().canvasDelegate(), shellHost.designHost());
    // Set before the creation page is opened, with the preview flag already at 1, so the first
    // back press meets that state.
    CreationMixin::tqProduct().setLayoutController(controller);
    controller->setIsShowPreviewPanel(1);
    click(home()->creationTile());
    ASSERT_TRUE(waitUntil([&] { return navigator()->depth() == 2; }));
    ASSERT_EQ(route(), QStringLiteral("creation"));
    pressBack();
    // There is no change to wait for when back is held, so pending events are run once to give an
    // unwanted pop its chance before the depth is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(navigator()->depth(), 2);
    // The same key press now closes the page, which shows that the preview flag was what held it.
    controller->setIsShowPreviewPanel(0);
    pressBack();
    ASSERT_TRUE(waitUntil([&] { return navigator()->depth() == 1; }));
    // The product is reached through a static accessor, so the controller is taken out again for
    // the tests that follow.
    CreationMixin::tqProduct().setLayoutController(nullptr);
}

TEST_F(Shell, SwitchingTheLanguageRelabelsEveryOpenScreen) {
    startApp();
    auto* materials = new LocalMaterialsPage;
    navigator()->push(materials);
    // The page is ready to be searched only once its confirm button exists.
    ASSERT_TRUE(waitUntil([&] { return materials->confirmButton() != nullptr; }));
    // Without a name, findChild returns the first label it meets; the test relies on that being
    // the title.
    auto* materialsTitle = materials->findChild<QLabel*>();
    ASSERT_TRUE(materialsTitle);
    EXPECT_EQ(materialsTitle->text(), QStringLiteral("素材"));
    auto* homeLabel = home()->findChild<QLabel*>(QStringLiteral("deviceLabel"));
    EXPECT_EQ(homeLabel->text(), QStringLiteral("点击连接设备"));

    qvsPut(QStringLiteral("UserLocaleCountry"), QStringLiteral("US"));
    qvsPut(QStringLiteral("UserLocaleLanguage"), QStringLiteral("en"));
    FactoryApp::myapp().updateLocale(loc("en_US"));
    EXPECT_EQ(app->currentLocale().name(), QStringLiteral("en_US"));
    // The label pointers were taken before the switch, so the texts must change in the existing
    // widgets, on the page on top and on the home page beneath it.
    EXPECT_EQ(materialsTitle->text(), QStringLiteral("Material"));
    EXPECT_EQ(homeLabel->text(), QStringLiteral("Click to connect device"));

    qvsPut(QStringLiteral("UserLocaleCountry"), QStringLiteral("CN"));
    qvsPut(QStringLiteral("UserLocaleLanguage"), QStringLiteral("zh"));
    // Switching back shows that relabelling works more than once and in both directions.
    FactoryApp::myapp().updateLocale(loc("zh_CN"));
    EXPECT_EQ(materialsTitle->text(), QStringLiteral("素材"));
    EXPECT_EQ(homeLabel->text(), QStringLiteral("点击连接设备"));
}

}  // namespace
}  // namespace kx::test
