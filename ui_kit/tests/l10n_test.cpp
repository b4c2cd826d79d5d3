/*
 * Checks the Chinese and English message tables, the accessors that read them and the way a locale
 * change spreads. Loading a locale sets the current name and registers the table for its language
 * code; an accessor then looks up its key there and falls back to its Chinese default when there
 * is no table or no entry. The lookup and the AppLocalizations instance are shared by the whole
 * process, so the L10n fixture resets both around each test. The order of registration matters,
 * because the first table for a code stays in place.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QWidget>
#include <functional>
#include <vector>

#include "ui_kit/l10n/intl_core.h"
#include "ui_kit/l10n/intl_lookup.h"
#include "ui_kit/l10n/intl_merge.h"
#include "ui_kit/l10n/tq_module.h"

namespace kx {
namespace {

AppLocale loc(const QString& name) {
    return AppLocale::parse(name);
}

// Pairs a table key with the call that reads it. The call runs only when get is invoked, so one
// list can be checked before and after a locale is loaded.
struct Accessor {
    QString key;
    std::function<QString()> get;
};

// Builds the list from the message file itself by defining its macros and then including it, so a
// new plain message joins the checks without an edit here. The macros are undefined afterwards,
// which leaves the names free for another inclusion with other definitions.
std::vector<Accessor> moduleAccessors() {
    std::vector<Accessor> out;
// The accessor's name doubles as the key: an entry for foo yields the string "foo" and a call of
// TQModule::foo().
#define KX_MSG(key, zh, en) out.push_back({QStringLiteral(#key), [] { return TQModule::key(); }});
// For messages whose accessor name differs from the key. The key arrives as a string literal
// already, so it isn't turned into one with # as above.
#define KX_MSG_NAMED(name, key, zh, en) out.push_back({QStringLiteral(key), [] { return TQModule::name(); }});
// Hidden messages and those with an argument expand to nothing and so stay out of the list.
#define KX_MSG_HIDDEN(key, zh, en)
#define KX_MSG_ARG(key, zh, en)
#include "ui_kit/l10n/tq_module_messages.inc"
#undef KX_MSG
#undef KX_MSG_NAMED
#undef KX_MSG_HIDDEN
#undef KX_MSG_ARG
    return out;
}

// Clears the lookup and the localizations before and after each test. Without that, a table
// registered by one test would keep its language code, and later tests would read its texts.
class L10n : public ::testing::Test {
protected:
    void SetUp() override {
        IntlLookup::resetForTesting();
        AppLocalizations::instance().resetForTesting();
    }
    // The second reset also drops tables that a test registered itself, so tests outside this
    // fixture don't meet them.
    void TearDown() override { SetUp(); }
};

TEST_F(L10n, TablesHoldTheirKeysAndOnlyNineAreChineseOnly) {
    const MessageMap& zh = tqModuleZhMessages();
    const MessageMap& en = tqModuleEnMessages();
    EXPECT_EQ(zh.size(), 315);
    EXPECT_EQ(en.size(), 306);
    // Starts with all Chinese keys and strikes out each English one. 315 - 306 leaves the nine
    // listed below, provided that English has no key of its own, which the contains check makes
    // sure of.
    QSet<QString> zhOnly;
    for (const QString& key : zh.keys()) zhOnly.insert(key);
    for (const QString& key : en.keys()) {
        EXPECT_TRUE(zh.contains(key)) << key.toStdString();
        zhOnly.remove(key);
    }
    EXPECT_EQ(zhOnly, (QSet<QString>{"appVersionTip", "article", "faq", "files", "help", "history", "like",
                                     "more", "nearConnectedDeviceLabel"}));
    // Both tables are the same objects on every call: the application copies from them.
    EXPECT_EQ(&tqModuleZhMessages(), &zh);
}

TEST_F(L10n, EveryAccessorDefaultsToItsChineseTextAndFollowsTheLocale) {
    const auto accessors = moduleAccessors();
    // Stops the test here if the count is off: with an empty list the loops below would pass
    // without checking anything.
    ASSERT_EQ(accessors.size(), 236u);
    const MessageMap& zh = tqModuleZhMessages();
    const MessageMap& en = tqModuleEnMessages();
    // Nothing is loaded yet, so this compares each accessor's built-in default with the Chinese
    // table and catches the two drifting apart.
    for (const Accessor& a : accessors) EXPECT_EQ(a.get(), zh.value(a.key).pattern()) << a.key.toStdString();

    TQModule::load(loc("en_US"));
    for (const Accessor& a : accessors) {
        // A key without an English entry keeps its Chinese text even under an English locale.
        const QString expected = en.contains(a.key) ? en.value(a.key).pattern() : zh.value(a.key).pattern();
        EXPECT_EQ(a.get(), expected) << a.key.toStdString();
    }
}

TEST_F(L10n, LookupsPerLocale) {
    struct Case {
        const char* locale;
        const char* cancel;
        const char* confirm;
        const char* more;
    };
    // Only the language part picks the table, so zh_TW reads the zh table and en-gb the en table.
    // fr_FR and C match neither and get the Chinese defaults. "more" is one of the nine keys
    // without English text, hence the same answer in each row.
    const Case cases[] = {
        {"zh_CN", "取消", "确定", "更多"}, {"en_US", "cancel", "Confirm", "更多"},
        {"zh_TW", "取消", "确定", "更多"}, {"en-gb", "cancel", "Confirm", "更多"},
        {"fr_FR", "取消", "确定", "更多"}, {"C", "取消", "确定", "更多"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        TQModule::load(loc(c.locale));
        EXPECT_EQ(TQModule::cancel(), QString::fromUtf8(c.cancel));
        EXPECT_EQ(TQModule::of(nullptr).confirm(), QString::fromUtf8(c.confirm));
        EXPECT_EQ(TQModule::more(), QString::fromUtf8(c.more));
    }
}

TEST_F(L10n, BeforeAnyLoadAccessorsAnswerTheirDefaults) {
    // The reset leaves no lookup at all, and the accessors must cope with that state.
    EXPECT_FALSE(IntlLookup::isCreated());
    EXPECT_EQ(TQModule::cancel(), QStringLiteral("取消"));
    EXPECT_EQ(TQModule::confirm(), QStringLiteral("确定"));
    EXPECT_EQ(IntlCore::done(), QStringLiteral("完成"));
}

TEST_F(L10n, LoadingSetsTheCanonicalNameAndRegistersTheLanguageTable) {
    TQModule::load(loc("zh_CN"));
    EXPECT_EQ(IntlLookup::currentLocale(), QStringLiteral("zh_CN"));
    // Compares addresses: the lookup holds the module's own table, not a copy.
    EXPECT_EQ(IntlLookup::tableFor("zh"), &TQModule::tables().zh);
    // Only the language that was loaded is registered; English has no table until its own load
    // further down.
    EXPECT_EQ(IntlLookup::tableFor("en"), nullptr);

    // With neither script nor country the name is just the language, and the current locale
    // follows it although the zh table is already registered.
    TQModule::load(AppLocale{"zh", {}, QString()});
    EXPECT_EQ(IntlLookup::currentLocale(), QStringLiteral("zh"));

    TQModule::load(loc("en-us"));
    EXPECT_EQ(IntlLookup::currentLocale(), QStringLiteral("en_US"));
    EXPECT_EQ(IntlLookup::tableFor("en"), &TQModule::tables().en);
}

TEST_F(L10n, LocaleNameForms) {
    struct Case {
        const char* name;
        const char* canonical;
        const char* language;
    };
    // A hyphen becomes an underscore and a two-letter country is put in capitals, as in en-us to
    // en_US. The language part may have two or three letters (fil). C and english come back
    // unchanged with an empty language part, so they can't match a table.
    const Case cases[] = {
        {"en-us", "en_US", "en"},           {"zh_CN", "zh_CN", "zh"}, {"zh", "zh", "zh"},
        {"fil_ph", "fil_PH", "fil"},        {"C", "C", ""},           {"english", "english", ""},
        {"zh_Hans_CN", "zh_Hans_CN", "zh"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LocaleNames::canonicalized(c.name), QString(c.canonical)) << c.name;
        EXPECT_EQ(LocaleNames::languagePart(c.name), QString(c.language)) << c.name;
    }
    EXPECT_EQ((AppLocale{"zh", "Hans", QString("CN")}.name()), QStringLiteral("zh_Hans_CN"));
    EXPECT_EQ(AppLocale::fromQLocale(QLocale::c()).name(), QStringLiteral("C"));
}

TEST_F(L10n, InitializeMessagesTellsWhetherALanguageMatched) {
    EXPECT_TRUE(TQModule::initializeMessages("zh_TW"));
    EXPECT_TRUE(TQModule::initializeMessages("en"));
    // An unmatched language is reported by the return value and leaves no entry behind, as the
    // null table for fr shows.
    EXPECT_FALSE(TQModule::initializeMessages("fr_FR"));
    EXPECT_FALSE(TQModule::initializeMessages("C"));
    EXPECT_EQ(IntlLookup::tableFor("fr"), nullptr);
}

TEST_F(L10n, OnlyChineseAndEnglishAreSupported) {
    AppLocalizationDelegate delegate;
    // Support goes by language alone, so regions without a table of their own, such as TW and AU,
    // are accepted.
    EXPECT_TRUE(delegate.isSupported(loc("zh_TW")));
    EXPECT_TRUE(delegate.isSupported(loc("en_AU")));
    EXPECT_FALSE(delegate.isSupported(loc("fr_FR")));
    EXPECT_FALSE(delegate.isSupported(loc("C")));
    EXPECT_FALSE(delegate.shouldReload(AppLocalizationDelegate()));
}

TEST_F(L10n, FirstRegistrationOfACodeServesEveryTextClass) {
    // Static because the lookup keeps the pointer it is given; a local table would be gone while
    // still registered.
    static const MessageLookup other{"zh", MessageMap{{"cancel", Message("别的取消")}}};
    ASSERT_TRUE(IntlLookup::registerTable("zh", &other));
    // Loading finds the code zh taken and leaves the earlier table there. "cancel" therefore comes
    // from that table, while "confirm", which it lacks, falls back to the accessor's default.
    TQModule::load(loc("zh_CN"));
    EXPECT_EQ(TQModule::cancel(), QStringLiteral("别的取消"));
    EXPECT_EQ(TQModule::confirm(), QStringLiteral("确定"));
    EXPECT_EQ(IntlLookup::tableFor("zh"), &other);
}

TEST_F(L10n, SwitchingBackAndForthRegistersEachTableOnce) {
    TQModule::load(loc("zh_CN"));
    TQModule::load(loc("en_US"));
    EXPECT_EQ(TQModule::cancel(), QStringLiteral("cancel"));
    TQModule::load(loc("zh_CN"));
    EXPECT_EQ(TQModule::cancel(), QStringLiteral("取消"));
    // False means that the code already has a table. Both languages were registered by the loads
    // above, and going back to Chinese needed no second registration.
    EXPECT_FALSE(IntlLookup::registerTable("zh", &TQModule::tables().zh));
    EXPECT_FALSE(IntlLookup::registerTable("en", &TQModule::tables().en));
}

TEST_F(L10n, GetOfLooksUpRunTimeKeys) {
    TQModule::load(loc("en_US"));
    // The default text comes first and the key second. The default is returned only if the key
    // can't be answered.
    EXPECT_EQ(TQModuleExt::getOf("whatever", "bamboo"), QStringLiteral("bamboo"));
    EXPECT_EQ(TQModuleExt::getOf("Unknown stuff", "noSuchKey"), QStringLiteral("Unknown stuff"));
    TQModule::load(loc("zh_CN"));
    EXPECT_EQ(TQModuleExt::getOf("whatever", "bamboo"), QStringLiteral("竹质"));
    EXPECT_EQ(TQModuleExt::getOf("木头", "coke_can"), QStringLiteral("易拉罐"));
    // A message that wants an argument and gets none answers the default instead of failing.
    EXPECT_EQ(TQModuleExt::getOf("fallback", "appVersionTip"), QStringLiteral("fallback"));
}

TEST_F(L10n, ParameterisedAndMultiLineMessages) {
    const Message tip = tqModuleZhMessages().value("appVersionTip");
    EXPECT_EQ(tip.argumentCount(), 1);
    EXPECT_EQ(tip.evaluate({"1.0.3"}), QStringLiteral("APP版本:V1.0.3"));
    // Evaluated directly, a missing argument becomes empty text. getOf treats the same message
    // differently and answers its default, as the test above shows.
    EXPECT_EQ(tip.evaluate(), QStringLiteral("APP版本:V"));
    // Counts line breaks and adds one, so a pattern with two breaks has three lines.
    const auto lines = [](const MessageMap& m, const char* key) {
        return m.value(key).pattern().count('\n') + 1;
    };
    EXPECT_EQ(lines(tqModuleZhMessages(), "disconnectMobileWarn"), 2);
    EXPECT_EQ(lines(tqModuleEnMessages(), "disconnectMobileWarn"), 3);
    EXPECT_EQ(lines(tqModuleZhMessages(), "previewTips"), 1);
    EXPECT_EQ(lines(tqModuleEnMessages(), "previewTips"), 2);
    // The space at the end is part of the text, so trimming the table's entries would break this.
    EXPECT_TRUE(tqModuleEnMessages().value("macAddress").pattern().endsWith(' '));
}

TEST_F(L10n, PrivacyPolicyTakesItsContactsAndNeverMakesThemUp) {
    for (const MessageMap* table : {&tqModuleZhMessages(), &tqModuleEnMessages()}) {
        const Message policy = table->value("registerPrivacy");
        // The arguments are, in order, telephone number, mail address and service hours.
        EXPECT_EQ(policy.argumentCount(), 3);
        const QString filled = policy.evaluate({"+00 0000", "help@example.org", "9-17"});
        EXPECT_TRUE(filled.contains("+00 0000") && filled.contains("help@example.org") &&
                    filled.contains("9-17"));
        // Without contacts the closing lines stay empty: no telephone number, address or hours of
        // our own invention, and no placeholder left showing.
        const QString bare = policy.evaluate();
        EXPECT_FALSE(bare.contains('{')) << bare.right(200).toStdString();
        EXPECT_FALSE(bare.contains('@'));
        // Five digits in a row would suggest a telephone number; shorter numbers, such as a year,
        // are allowed in the text.
        EXPECT_FALSE(QRegularExpression("\\d{5,}").match(bare).hasMatch());
        EXPECT_TRUE(bare.contains("Kestrix"));
    }
}

TEST_F(L10n, DeviceScreenTextsAreInTheTables) {
    struct Case {
        const char* key;
        std::function<QString()> get;
        const char* zh;
        const char* en;
    };
    // The accessors are stored as functions and called in the loop below, after each load, so one
    // row serves both languages.
    const Case cases[] = {
        {"connectFail", TQModule::connectFail, "连接失败", "Connect Fail"},
        {"reason", TQModule::reason, "可能原因:", "Probable Cause:"},
        {"reasonTip1", TQModule::reasonTip1, "1).设备未连接电源或USB线。",
         "1).Device not connected to power or usb cable."},
        {"reasonTip2", TQModule::reasonTip2, "2).设备已连接其它雕刻软件。",
         "2).Device has been connected to other app."},
        {"solution", TQModule::solution, "建议措施:", "Recommended:"},
        {"solutionTip", TQModule::solutionTip, "重新插拔电源及USB线!!!",
         "Replug the power supply & usb cable!!!"},
        {"confirm", TQModule::confirm, "确定", "Confirm"},
        {"connecting", TQModule::connecting, "连接中...", "Connecting"},
        {"disconnect", TQModule::disconnect, "断开", "Disconnect"},
        {"connect", TQModule::connect, "连接", "Connect"},
        {"disconnectBlueTip", TQModule::disconnectBlueTip, "蓝牙连接已断开",
         "Bluetooth device disconnected!!!"},
        {"notSupportFile", TQModule::notSupportFile, "不支持的文件格式！！！", "Unsupported File Format!!!"},
    };
    for (const char* name : {"zh_CN", "en_US"}) {
        TQModule::load(loc(name));
        const bool zh = QString(name).startsWith("zh");
        for (const Case& c : cases) EXPECT_EQ(c.get(), QString::fromUtf8(zh ? c.zh : c.en)) << c.key;
    }
}

TEST_F(L10n, CoreTextsWinWhenMergedAfterTheModule) {
    MessageMap zh{{"appOwn", Message("应用")}};
    MessageMap en{{"appOwn", Message("app")}};
    mergeIntl(zh, en);
    // mergeIntl adds to the maps in place. Five core keys are new and one is the application's
    // own: 315 + 5 + 1 = 321 for Chinese and 306 + 5 + 1 = 312 for English.
    EXPECT_EQ(zh.size(), 315 + 5 + 1);  // debug and done are in both
    EXPECT_EQ(en.size(), 306 + 5 + 1);
    EXPECT_EQ(en.value("debug").pattern(), QStringLiteral("debug"));
    EXPECT_EQ(zh.value("debug").pattern(), QStringLiteral("调试"));
    EXPECT_EQ(en.value("validRange").pattern(), QStringLiteral("valid range"));
    EXPECT_EQ(en.value("cancel").pattern(), QStringLiteral("cancel"));
    EXPECT_EQ(zh.value("appOwn").pattern(), QStringLiteral("应用"));
    // The merged application table serves every class once registered first.
    static const MessageLookup appEn{"en", en};
    // Has to come before the load: the first table registered for en stays, so IntlCore and
    // TQModule both read the merged one. Static, since the lookup holds on to the pointer.
    IntlLookup::registerTable("en", &appEn);
    IntlCore::load(loc("en_US"));
    EXPECT_EQ(IntlCore::validRange(), QStringLiteral("valid range"));
    // Merging adds no English text for this key, so the Chinese default still answers.
    EXPECT_EQ(TQModule::more(), QStringLiteral("更多"));
}

// Counts the language change events that reach the widget and passes every event on to QWidget, so
// its normal handling still runs.
class LanguageAware : public QWidget {
public:
    using QWidget::QWidget;
    int changes = 0;

protected:
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::LanguageChange) ++changes;
        QWidget::changeEvent(event);
    }
};

TEST_F(L10n, ALocaleChangeReachesOpenWidgetsAndListeners) {
    auto& l10n = AppLocalizations::instance();
    // Each delegate covers one text class; with both installed, a single setLocale switches
    // TQModule and IntlCore together.
    l10n.install(std::make_shared<AppLocalizationDelegate>());
    l10n.install(std::make_shared<IntlCoreLocalizationDelegate>());
    // Installing delegates doesn't load a locale, so there are no texts to hand out yet.
    EXPECT_FALSE(TQModule::maybeOf(nullptr).has_value());

    LanguageAware window;
    auto* child = new LanguageAware(&window);
    // Must be connected before the first setLocale, or that signal would be missed.
    QSignalSpy spy(&l10n, &AppLocalizations::localeChanged);

    l10n.setLocale(loc("en_US"));
    // Two delegates are installed, yet each widget gets one event and listeners one signal per
    // change.
    EXPECT_EQ(window.changes, 1);
    EXPECT_EQ(child->changes, 1);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(TQModule::cancel(), QStringLiteral("cancel"));
    EXPECT_EQ(IntlCore::done(), QStringLiteral("Done"));
    EXPECT_TRUE(TQModule::maybeOf(&window).has_value());

    // An odd platform locale falls back to Chinese rather than failing.
    EXPECT_EQ(l10n.setLocale(loc("C")).name(), QStringLiteral("zh"));
    EXPECT_EQ(TQModule::cancel(), QStringLiteral("取消"));
    // The full name is kept although the texts come from the zh table.
    EXPECT_EQ(l10n.setLocale(loc("zh_TW")).name(), QStringLiteral("zh_TW"));
    // One event for each of the three setLocale calls: en_US, C (which became zh) and zh_TW. Going
    // from zh to zh_TW counts as a change even though the language stays the same.
    EXPECT_EQ(child->changes, 3);
}

}  // namespace
}  // namespace kx
