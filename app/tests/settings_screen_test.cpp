/*
 * Clicks through the settings page as a user would and checks what it stores, what it asks of its
 * host and which messages it shows. The page calls back into the fixture's updateLocale() and
 * openUrl(), which record each call for the tests to compare. The key-value store, the loaded
 * language and the device status are shared between tests, so SetUp() brings them to a known
 * start. The disabled test saves pictures instead of comparing, and downloads a package from a
 * local https server on the way.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include "app/settings/firmware_upgrade_flow.h"
#include "app/settings/settings.h"
#include "app/settings/settings_host.h"
#include "app/settings/settings_keys.h"
#include "app/settings/settings_widgets.h"
#include "app/tests/settings_tls_server.h"
#include "device/net/dov_version_bean.h"
#include "device/tests/tq_status_fixture.h"
#include "device/tq_helper.h"
#include "foundation/store/qvs_ex.h"
#include "test_support/wait_until.h"
#include "ui_kit/dialog/dialog_mixin.h"
#include "ui_kit/l10n/tq_module.h"
#include "ui_kit/tile/tile_mixin.h"
#include "ui_kit/widget_ex/tap_area.h"

namespace kx {
namespace {

// The fixture is the screen's host: it records what the screen asks, and a switched language is
// loaded as the root view does.
class SettingsScreen : public ::testing::Test, public SettingsHost {
protected:
    // The store must be open before keys are deleted from it. With no locale stored and Chinese
    // loaded, a test starts from the same point whatever ran before it.
    void SetUp() override {
        initQvs();
        QvsStringEx::qvsDelete(SettingsKeys::kUserLocaleCountry);
        QvsStringEx::qvsDelete(SettingsKeys::kUserLocaleLanguage);
        test::TqStatusFixture::reset();
        TQModule::load(AppLocale::parse(QStringLiteral("zh_CN")));
        window.resize(1280, 800);
    }

    // Removes the locale and help site keys the tests write, and reloads Chinese because a test
    // may end in English.
    void TearDown() override {
        QvsStringEx::qvsDelete(SettingsKeys::kHelpSiteAddressKey);
        QvsStringEx::qvsDelete(SettingsKeys::kUserLocaleCountry);
        QvsStringEx::qvsDelete(SettingsKeys::kUserLocaleLanguage);
        TQModule::load(AppLocale::parse(QStringLiteral("zh_CN")));
    }

    void updateLocale(const AppLocale& locale) override {
        locales << locale;
        TQModule::load(locale);
    }
    // Records the address before answering, so a refused one is in the list too. Returning false
    // plays a browser that would not open.
    bool openUrl(const QUrl& url) override {
        opened << url.toString();
        return openSucceeds;
    }

    // The page is a child of window, which deletes it unless a test does so first. The exposure
    // check is an EXPECT because gtest's ASSERT macros need a function that returns void.
    Settings* show() {
        auto* settings = new Settings(nullptr, nullptr, *this, &window);
        settings->setGeometry(0, 0, 1280, 800);
        settings->show();
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window, kx::kWaitLimitMs));
        return settings;
    }

    // Finds the first child of that name that is not hidden anywhere between itself and the
    // parent. Null means missing or hidden alike, which is how the tests check that a row is not
    // shown.
    template <class T = QWidget>
    static T* visibleChild(QWidget* parent, const QString& name) {
        for (T* child : parent->findChildren<T*>(name))
            if (child->isVisibleTo(parent)) return child;
        return nullptr;
    }

    static RSwitch* localeSwitch(Settings* settings, const QString& country) {
        QWidget* row = visibleChild(settings, QStringLiteral("locale_") + country);
        return row ? row->findChild<RSwitch*>() : nullptr;
    }

    static void toggle(RSwitch* toggle) {
        QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->rect().center());
    }

    QWidget window;
    QList<AppLocale> locales;
    QStringList opened;
    bool openSucceeds = true;
};

// The list is taken to hold English first and Chinese second. The stored "C" is the telling case:
// it is the start of "CN", so a comparison by prefix would select the Chinese row.
TEST_F(SettingsScreen, StoredCountrySelectsItsRowByEquality) {
    struct Case {
        const char* stored;
        bool english, chinese;
    } cases[] = {{"CN", false, true}, {"US", true, false}, {"", false, false}, {"C", false, false}};
    for (const Case& c : cases) {
        qvsPut(SettingsKeys::kUserLocaleCountry, QString::fromLatin1(c.stored));
        EXPECT_EQ(Settings::isLocaleSelected(Settings::localeList()[0]), c.english) << c.stored;
        EXPECT_EQ(Settings::isLocaleSelected(Settings::localeList()[1]), c.chinese) << c.stored;
    }
}

TEST_F(SettingsScreen, SwitchingARowStoresItAndChangesTheLanguage) {
    SettingsKeys::setUserLocale(QStringLiteral("zh"), QStringLiteral("CN"));
    Settings* settings = show();
    ASSERT_TRUE(localeSwitch(settings, "CN"));
    EXPECT_TRUE(localeSwitch(settings, "CN")->value());
    EXPECT_FALSE(localeSwitch(settings, "US")->value());

    toggle(localeSwitch(settings, "US"));
    EXPECT_EQ(SettingsKeys::userLocaleCountry(), QStringLiteral("US"));
    EXPECT_EQ(SettingsKeys::userLocaleLanguage(), QStringLiteral("en"));
    ASSERT_EQ(locales.size(), 1);
    EXPECT_EQ(locales.first().name(), QStringLiteral("en_US"));
    // The page speaks the new language and shows the new selection.
    EXPECT_EQ(visibleChild<SettingsMenuButton>(settings, QStringLiteral("switchLanguage"))->text(),
              QStringLiteral("Switch Language"));
    EXPECT_TRUE(localeSwitch(settings, "US")->value());

    // Turning the selected row off stores nothing and keeps the language.
    toggle(localeSwitch(settings, "US"));
    EXPECT_EQ(SettingsKeys::userLocaleCountry(), QStringLiteral("US"));
    // The host is called again although nothing changed: the count goes from 1 to 2 with en_US
    // both times, and the switch returns to on.
    ASSERT_EQ(locales.size(), 2);
    EXPECT_EQ(locales.last().name(), QStringLiteral("en_US"));
    EXPECT_TRUE(localeSwitch(settings, "US")->value());
}

// The expected page name joins the button's page, the language and .html, so help under zh_CN is
// operation_zh.html and privacy under en_US is privacy_en.html. A site ending in a slash gets no
// second one, and plain http counts as a web address while file does not.
TEST_F(SettingsScreen, HelpAndPrivacyOpenOnlyWebPagesOfTheSite) {
    struct Case {
        const char* name;
        const char* site;
        const char* language;
        const char* entry;
        bool opens;
        const char* address;
    } cases[] = {
        {"help in Chinese", "https://help.example.com", "zh_CN", "helpCenter", true,
         "https://help.example.com/operation_zh.html"},
        {"help in English", "https://help.example.com/", "en_US", "helpCenter", true,
         "https://help.example.com/operation_en.html"},
        {"privacy in English", "http://help.example.com", "en_US", "privacyAgreement", true,
         "http://help.example.com/privacy_en.html"},
        {"no site configured", "", "zh_CN", "helpCenter", false, ""},
        {"not a web address", "file:///etc", "zh_CN", "privacyAgreement", false, ""},
        {"browser refuses", "https://help.example.com", "zh_CN", "helpCenter", false, ""},
    };
    // One page serves all the cases, so the site and the language must be read at the click and
    // not when the page is built.
    Settings* settings = show();
    QSignalSpy messages(settings, &Settings::messageShown);
    for (const Case& c : cases) {
        opened.clear();
        messages.clear();
        SettingsKeys::setHelpSiteAddress(QString::fromLatin1(c.site));
        TQModule::load(AppLocale::parse(QString::fromLatin1(c.language)));
        // string_view compares the characters; two char pointers would compare addresses.
        openSucceeds = std::string_view(c.name) != "browser refuses";
        QTest::mouseClick(visibleChild<SettingsMenuButton>(settings, QString::fromLatin1(c.entry)),
                          Qt::LeftButton);
        if (c.opens) {
            EXPECT_EQ(opened, QStringList{QString::fromLatin1(c.address)}) << c.name;
            EXPECT_EQ(messages.size(), 0) << c.name;
        } else {
            ASSERT_EQ(messages.size(), 1) << c.name;
            EXPECT_EQ(messages.first().first().toString(), TQModule::openPageFailed()) << c.name;
        }
    }
}

TEST_F(SettingsScreen, FirmwarePanelFollowsTheFlowsProgress) {
    Settings* settings = show();
    QTest::mouseClick(visibleChild<SettingsMenuButton>(settings, QStringLiteral("firmwareUpgrade")),
                      Qt::LeftButton);
    ASSERT_EQ(settings->selectedPanel(), Settings::firmwarePanel);
    auto* check = visibleChild<TapLabel>(settings, QStringLiteral("checkFirmware"));
    ASSERT_TRUE(check);
    // SetUp() reset the device status and nothing has connected since, so the label names that
    // state and the two rows below are not shown.
    EXPECT_EQ(check->text(), TQModule::deviceNotConnected());
    EXPECT_FALSE(visibleChild(settings, QStringLiteral("macAddress")));
    EXPECT_FALSE(visibleChild(settings, QStringLiteral("progressRow")));

    // Nothing is announced: the check logs and shows nothing, and the row stays hidden.
    QSignalSpy messages(settings, &Settings::messageShown);
    QTest::mouseClick(check, Qt::LeftButton);
    EXPECT_EQ(messages.size(), 0);

    // A failed upgrade (no engraver) is said, and the row goes.
    settings->firmwareFlow()->confirmUpgrade();
    // The failure may be reported after confirmUpgrade() has returned, so the test waits for it.
    // The count is exactly 1 because the click above added no message.
    ASSERT_TRUE(waitUntil([&] { return messages.size() == 1; }));
    EXPECT_EQ(messages.first().first().toString(), TQModule::firmwareUpgradeFailed());
    EXPECT_FALSE(visibleChild(settings, QStringLiteral("progressRow")));
}

TEST_F(SettingsScreen, SoftwareVersionShowsTheBuildNumber) {
    Settings* settings = show();
    QSignalSpy messages(settings, &Settings::messageShown);
    QTest::mouseClick(visibleChild<SettingsMenuButton>(settings, QStringLiteral("softwareVersion")),
                      Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return messages.size() == 1; }));
    // Compares the start only, so the part after the label and the colon may differ from build to
    // build.
    EXPECT_TRUE(
        messages.first().first().toString().startsWith(TQModule::softwareVersion() + QStringLiteral(": ")));
}

// Pictures of the page for a person to look at; run with --gtest_also_run_disabled_tests.
TEST_F(SettingsScreen, DISABLED_Screenshots) {
    const QString folder = QStringLiteral("/tmp/shots/periphery");
    QDir().mkpath(folder);
    for (const char* language : {"zh_CN", "en_US"}) {
        TQModule::load(AppLocale::parse(QString::fromLatin1(language)));
        // Splits the name around its underscore: zh_CN gives zh from left(2) and CN from mid(3).
        SettingsKeys::setUserLocale(QString::fromLatin1(language).left(2),
                                    QString::fromLatin1(language).mid(3));
        Settings* settings = show();
        QTest::qWait(50);
        window.grab().save(folder + QStringLiteral("/settings_language_%1.png").arg(language));
        QTest::mouseClick(visibleChild<SettingsMenuButton>(settings, QStringLiteral("firmwareUpgrade")),
                          Qt::LeftButton);
        QTest::qWait(50);
        window.grab().save(folder + QStringLiteral("/settings_firmware_%1.png").arg(language));

        // A finished download: the full progress row and the upgrade question over the page.
        test::LocalTlsServer server;
        QString error;
        ASSERT_TRUE(server.start(&error)) << error.toStdString();
        // The body must be filled before the MD5 below is taken from it, so that the sum matches
        // the 4000 bytes the client receives.
        server.reply.body = QByteArray(4000, 'f');
        auto bean = std::make_shared<DovVersionBean>();
        ListVer entry;
        entry.pkgversion = 106;
        // The server gives the same body for any path, so it does not matter how the file name is
        // joined to this address.
        entry.pkgurl = server.url("/pkg/");
        entry.storeFileName = QStringLiteral("fw.bin");
        entry.pkgmd5 =
            QString::fromLatin1(QCryptographicHash::hash(server.reply.body, QCryptographicHash::Md5).toHex());
        bean->applist << entry;
        test::TqStatusFixture::set(TqHelper::versionBean, bean);
        test::TqStatusFixture::set(TqHelper::firmwareVersion, QStringLiteral("1.0.5"));
        SettingsKeys::setFirmwareHosts({QStringLiteral("localhost")});
        QTest::mouseClick(visibleChild<TapLabel>(settings, QStringLiteral("checkFirmware")), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return window.findChild<QWidget*>(QStringLiteral("upgradeDialog")); }));
        QTest::qWait(400);
        window.grab().save(folder + QStringLiteral("/settings_upgrade_%1.png").arg(language));
        DialogMixin::closeDialogIf(window.findChild<QWidget*>(QStringLiteral("upgradeDialog")));
        QTest::qWait(300);
        // The bean's address holds this server's port, which closes when the loop body ends, so it
        // must not stay for the next language.
        test::TqStatusFixture::set(TqHelper::versionBean, nullptr);
        QvsStringEx::qvsDelete(SettingsKeys::kFirmwareHostsKey);
        // The window lives through both rounds; left in place, the old page would still be its
        // child when show() adds the next one.
        delete settings;
    }
}

}  // namespace
}  // namespace kx
