/*
 * Drives the running application to the point where it speaks to the user outside its pages and
 * checks the words shown: the new-version notice, and Qt's file dialog opened from the album tile.
 * Both tests walk a table of locales and set platformLocale before startApp(). The first restarts
 * the application for each locale, while the second keeps one application alive and switches its
 * language through the settings dialog. Dialogs appear from the event loop, so they are polled for
 * rather than expected straight after a click.
 */
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>

#include "app/tests/shell_fixture.h"
#include "device/net/dov_service_settings.h"
#include "device/net/dov_update_dialog.h"
#include "ui_kit/dialog/normal_dialog.h"
#include "ui_kit/l10n/app_locale.h"
#include "ui_kit/l10n/tq_module.h"
#include "ui_kit/tile/tile_mixin.h"

namespace kx {
namespace {

class ShellNotices : public test::ShellFixture {
protected:
    // The two delays are static, so a value set by one test would outlive it. They are saved here
    // and put back in TearDown, which gtest also runs after a failed ASSERT.
    void SetUp() override {
        ShellFixture::SetUp();
        savedFeedDelay_ = DovUpdateDialog::feedDelay;
        savedCheckDelay_ = DovUpdateDialog::checkDelay;
    }
    void TearDown() override {
        DovUpdateDialog::feedDelay = savedFeedDelay_;
        DovUpdateDialog::checkDelay = savedCheckDelay_;
        ShellFixture::TearDown();
    }

    // The dialog shown on its own window, as Qt's file dialog is; null when none shows.
    template <class T>
    static T* waitForWindow() {
        // The predicate fills this in, so the result of waitUntil can be ignored: a timeout simply
        // leaves it null. If several visible windows match, the last one in Qt's list is returned.
        T* found = nullptr;
        waitUntil([&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* t = qobject_cast<T*>(w); t && t->isVisible()) found = t;
            }
            return found != nullptr;
        });
        return found;
    }

private:
    std::chrono::milliseconds savedFeedDelay_{};
    std::chrono::milliseconds savedCheckDelay_{};
};

TEST_F(ShellNotices, ANewerBuildIsToldOnScreenInBothLanguages) {
    // Start-up's wiring, made once a process.
    AppStartup::installHooks();
    DovUpdateDialog::feedDelay = std::chrono::milliseconds(1);
    DovUpdateDialog::checkDelay = std::chrono::milliseconds(2);
    auto newer = std::make_shared<DovVersionBean>();
    // 1 << 30 is 1073741824, which still fits a signed 32-bit int and lies far above an ordinary
    // build number, so the package counts as newer.
    ListVer package;
    package.pkgversion = 1 << 30;
    newer->applist.append(package);
    struct Case {
        const char* locale;
        const char* text;
    } cases[] = {
        {"zh_CN", "发现新版本, 请到官网下载安装"},
        {"en_US", "A new version is available. Please download and install it from the official website"},
    };
    // Makes the addresses differ: the zh_CN round uses port 1, the en_US round port 2.
    int port = 1;
    for (const Case& c : cases) {
        platformLocale = QLocale(QString::fromLatin1(c.locale));
        startApp();
        // The service tells each feed once; every round has a feed of its own.
        DovServiceSettings::setUpdateServiceAddress(QStringLiteral("https://127.0.0.1:%1").arg(port++));
        DovUpdateDialog::checkUpdateAndShow(home(), newer);
        DialogPageRoute* route = waitForDialog();
        ASSERT_TRUE(route) << c.locale << ": no notice";
        // The notice may be a named child of the route's page or the page itself; the cast below
        // covers the second form.
        auto* notice = route->page()->findChild<IosNormalDialog*>(QStringLiteral("newVersionNotice"));
        if (!notice) notice = qobject_cast<IosNormalDialog*>(route->page());
        ASSERT_TRUE(notice) << c.locale;
        EXPECT_EQ(notice->texts().message.value_or(QString()), QString::fromUtf8(c.text)) << c.locale;
        // The dialog's stored message could be right while no label shows it, so a visible label
        // with the same text is required too.
        bool shown = false;
        for (QLabel* label : notice->findChildren<QLabel*>())
            shown = shown || (label->isVisible() && label->text() == QString::fromUtf8(c.text));
        EXPECT_TRUE(shown) << c.locale;
        keep(app.get(), QStringLiteral("new_version_notice_") + QString::fromLatin1(c.locale).left(2));
        click(notice->confirmButton());
        EXPECT_TRUE(waitUntil([&] { return !dialogs()->hasOpenDialog(); })) << c.locale;
        // The next round needs a fresh start, because its platformLocale is set before startApp().
        closeApp();
    }
}

// The album's file dialog, opened by a click on the album tile, follows the program's language.
TEST_F(ShellNotices, QtsOwnDialogsSpeakTheProgramsLanguageAndSwitchWithIt) {
    platformLocale = QLocale(QStringLiteral("zh_CN"));
    startApp();
    // The first row is the start-up language and needs no switch. The third returns to Chinese,
    // which catches a language that can be entered but not left again.
    struct Case {
        const char* locale;
        const char* lookIn;
        const char* cancel;
    } cases[] = {
        {"zh_CN", "查找范围：", "取消"},
        {"en_US", "Look in:", "Cancel"},
        {"zh_CN", "查找范围：", "取消"},
    };
    bool first = true;
    for (const Case& c : cases) {
        if (!first) {
            // The language is switched where the user switches it: its row on the settings screen.
            click(home()->settingsButton());
            DialogPageRoute* settings = waitForDialog();
            ASSERT_TRUE(settings) << c.locale;
            settle();
            // mid(3) drops the language and the underscore: "zh_CN" gives "locale_CN", "en_US"
            // gives "locale_US".
            const QString row = QStringLiteral("locale_") + QString::fromLatin1(c.locale).mid(3);
            RSwitch* toggle = nullptr;
            // Widgets that carry the row's name but are hidden are passed over, since a click on
            // them would switch nothing.
            for (QWidget* candidate : settings->findChildren<QWidget*>(row))
                if (candidate->isVisible()) toggle = candidate->findChild<RSwitch*>();
            ASSERT_TRUE(toggle) << c.locale;
            QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->rect().center());
            settle();
            settings->complete();
            // The dialog layer must be gone before the album tile is clicked, or it would still
            // lie over the home page.
            ASSERT_TRUE(waitUntil([&] { return !dialogs()->isVisible(); })) << c.locale;
        }
        first = false;
        click(home()->findChild<QWidget*>(QStringLiteral("albumTile")));
        QFileDialog* dialog = waitForWindow<QFileDialog>();
        ASSERT_TRUE(dialog) << c.locale;
        // This is the object name Qt gives the label inside its own widget-based file dialog.
        auto* lookIn = dialog->findChild<QLabel*>(QStringLiteral("lookInLabel"));
        ASSERT_TRUE(lookIn) << c.locale;
        EXPECT_EQ(lookIn->text(), QString::fromUtf8(c.lookIn)) << c.locale;
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        ASSERT_TRUE(buttons) << c.locale;
        EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text(), QString::fromUtf8(c.cancel)) << c.locale;
        keep(dialog, QStringLiteral("album_file_dialog_") + QString::fromLatin1(c.locale).left(2));
        // Cancelling may delete the dialog or only hide it. QPointer turns null on deletion, so
        // the wait below can test both outcomes without touching a dead object.
        QPointer<QFileDialog> gone(dialog);
        click(buttons->button(QDialogButtonBox::Cancel));
        EXPECT_TRUE(waitUntil([&] { return gone.isNull() || !gone->isVisible(); })) << c.locale;
    }
}

}  // namespace
}  // namespace kx
