/*
 * Checks how device settings JSON is turned into a DeviceSettingBean and back, and which file
 * TqConfigHelper takes that JSON from. The first tests work on text alone: parse, read into a
 * bean, inspect it, then compare the dumped text, so key order and number form count too. The
 * later tests write small marked files into the fixture's cache folder, set the stored switches,
 * and tell from the marker which file was read.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <nlohmann/json.hpp>

#include "device/config/device_config_exception.h"
#include "device/config/tq_config_helper.h"
#include "device/config/tq_device_keys.h"
#include "device/tests/store_fixture.h"

using namespace kx;
using Json = nlohmann::ordered_json;

namespace {

// Malformed text throws from Json::parse, before fromJson runs, so the tests that use this helper
// pass well-formed JSON and exercise only the bean's own checks.
DeviceSettingBean read(const char* text) {
    return DeviceSettingBean::fromJson(Json::parse(text));
}

// Optional members that are absent from the input stay unset and are left out of the output. The
// five keys below are written even though the input had none of them.
TEST(DeviceSettingBean, EmptyObjectReadsDefaultsAndWritesBackFiveKeys) {
    const DeviceSettingBean bean = read("{}");
    // A read replaces the defaults of a bean made in code with none.
    EXPECT_FALSE(bean.flagHelpBase);
    EXPECT_FALSE(bean.showPathOptRange);
    EXPECT_FALSE(bean.barcode1DTextAlign);
    EXPECT_FALSE(bean.fileNameRegex);
    EXPECT_FALSE(bean.maxEngraveItemCount);
    EXPECT_FALSE(bean.bleServiceUuidList);
    EXPECT_EQ(bean.toJson().dump(),
              R"({"barcode1DTextMargin":1.0,"barcode1DTextSize":4.0,"showProjectShare":false,)"
              R"("copyElementOffset":true,"enableQuickOperation":true})");
}

TEST(DeviceSettingBean, BeanMadeInCodeHasTheUsualDefaults) {
    const DeviceSettingBean bean;
    EXPECT_EQ(bean.flagHelpBase, DeviceSettingBean::helpSiteAddress + "/docs");
    // An unset optional never equals a value, so this also proves that the member is present and
    // holds an empty string.
    EXPECT_EQ(bean.showPathOptRange, QString());
    EXPECT_EQ(bean.barcode1DTextAlign, "center");
    EXPECT_EQ(bean.barcode1DPreviewContent, "123456");
    EXPECT_EQ(bean.barcode2DPreviewContent, "123456");
    // Must stop here on failure, because the next line dereferences the optional.
    ASSERT_TRUE(bean.fileNameRegex);
    const QRegularExpression forbidden(*bean.fileNameRegex);
    // Each character is matched alone, so a pattern that lost one of the nine fails with that
    // character printed.
    for (const char* character : {"\\", "/", ":", "*", "?", "\"", "<", ">", "|"}) {
        EXPECT_TRUE(forbidden.match(character).hasMatch()) << character;
    }
    EXPECT_FALSE(forbidden.match("a-b_c.d").hasMatch());
}

TEST(DeviceSettingBean, WritesEveryKindBackInFileOrder) {
    // Keys out of the bean's order in the input come back in the bean's order.
    const char* input = R"({"enableQuickOperation":false,"showBuzzerRange":">=1.0",)"
                        R"("materialConfigNameMap":{"wood":"Wood","acrylic":null},"maxEngraveItemCount":30,)"
                        R"("dateFormatList":["yyyy-MM-dd"],"barcode1DTextSize":5,)"
                        R"("addDeviceList":[{"name":"L1","deviceType":"serial","url":"u"}],)"
                        R"("bleServiceUuidList":[{"serviceId":"a","writeId":"b","notifyId":"c"}]})";
    const DeviceSettingBean bean = read(input);
    // The input holds the integer 5. It is accepted for a floating-point member and is therefore
    // written back as 5.0 below.
    EXPECT_EQ(bean.barcode1DTextSize, 5.0);
    // Three more rules show in this text: a null map value stays null instead of being dropped, a
    // device entry without "debug" gains "debug":false, and optional keys missing from the input
    // stay missing.
    EXPECT_EQ(bean.toJson().dump(),
              R"({"showBuzzerRange":">=1.0","materialConfigNameMap":{"wood":"Wood","acrylic":null},)"
              R"("maxEngraveItemCount":30,"dateFormatList":["yyyy-MM-dd"],"barcode1DTextMargin":1.0,)"
              R"("barcode1DTextSize":5.0,"showProjectShare":false,"copyElementOffset":true,)"
              R"("addDeviceList":[{"name":"L1","deviceType":"serial","url":"u","debug":false}],)"
              R"("bleServiceUuidList":[{"serviceId":"a","writeId":"b","notifyId":"c"}],)"
              R"("enableQuickOperation":false})");
    EXPECT_EQ(DeviceSettingBean::fromJson(bean.toJson()), bean);
}

// Wrong types are refused, not converted: 1.5 is no integer, "4" is no number and "true" is no
// boolean. For a bad field inside a list entry the message has to name the inner key, such as
// "serviceId"; for an entry that is not an object at all it names the list.
TEST(DeviceSettingBean, ValueOfTheWrongTypeFailsWithTheKeyName) {
    const struct {
        const char* key;
        const char* json;
    } cases[] = {
        {"showBuzzerRange", R"({"showBuzzerRange":1})"},
        {"maxEngraveItemCount", R"({"maxEngraveItemCount":1.5})"},
        {"barcode1DTextSize", R"({"barcode1DTextSize":"4"})"},
        {"showProjectShare", R"({"showProjectShare":"true"})"},
        {"dateFormatList", R"({"dateFormatList":["a",1]})"},
        {"materialConfigNameMap", R"({"materialConfigNameMap":{"a":1}})"},
        {"debug", R"({"addDeviceList":[{"debug":"yes"}]})"},
        {"bleServiceUuidList", R"({"bleServiceUuidList":[1]})"},
        {"serviceId", R"({"bleServiceUuidList":[{"serviceId":7}]})"},
    };
    for (const auto& c : cases) {
        try {
            read(c.json);
            // ADD_FAILURE records the failure without leaving the loop, so the remaining rows
            // still run. An exception of another type is not caught here and fails the test.
            ADD_FAILURE() << c.json << " was read";
        } catch (const DeviceConfigException& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.key))) << e.message().toStdString();
        }
    }
}

class ReadDeviceSettingConfig : public test::StoreFixture {
protected:
    // A cache copy that says which file it is.
    void putCacheCopy(const QString& name, const QByteArray& text) {
        // The file is closed when this local goes out of scope, which flushes the text before the
        // test reads it. Opening with WriteOnly truncates, so a second call with the same name
        // replaces the earlier copy.
        QFile file(cacheFilePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // For example, marked("cache") gives {"showBuzzerRange":"cache"}. The marker is inserted
    // without escaping, so it must not hold quotes or backslashes.
    static QByteArray marked(const char* marker) {
        return QByteArray(R"({"showBuzzerRange":")") + marker + "\"}";
    }
};

// The argument, when given, overrides the stored debug switch. Closing the online configuration
// skips both cache copies, whichever of them the debug switch would have picked.
TEST_F(ReadDeviceSettingConfig, ChoosesTheFileByTheSwitchesAndTheArgument) {
    putCacheCopy(TqConfigHelper::kConfigFileName, marked("cache"));
    putCacheCopy(TqConfigHelper::kDebugConfigFileName, marked("cache-debug"));
    const struct {
        const char* name;
        bool useDebugConfig;
        bool closeOnlineConfig;
        std::optional<bool> argument;
        // The rows without a marker rely on the shipped asset leaving showBuzzerRange unset.
        std::optional<QString> expected;  // none: the shipped asset
    } cases[] = {
        {"cache copy first", false, false, std::nullopt, "cache"},
        {"stored debug switch", true, false, std::nullopt, "cache-debug"},
        {"argument beats the stored switch", true, false, false, "cache"},
        {"argument asks for debug", false, false, true, "cache-debug"},
        {"online copy closed", false, true, std::nullopt, std::nullopt},
        {"online copy closed, debug", true, true, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // Both switches are stored values, so each row sets both; otherwise a row would inherit
        // them from the row before.
        TqDeviceKeys::setUseDebugConfig(c.useDebugConfig);
        TqDeviceKeys::setCloseOnlineConfig(c.closeOnlineConfig);
        const DeviceSettingBean bean = TqConfigHelper::readDeviceSettingConfig(c.argument);
        EXPECT_EQ(bean.showBuzzerRange, c.expected) << c.name;
    }
}

TEST_F(ReadDeviceSettingConfig, FallsBackToTheAssetWithoutACacheCopy) {
    for (const bool debug : {false, true}) {
        const DeviceSettingBean bean = TqConfigHelper::readDeviceSettingConfig(debug);
        // A bean read from an empty object has neither of these members, so their presence shows
        // that real content was loaded.
        EXPECT_EQ(bean.barcode1DTextAlign, "center");
        ASSERT_TRUE(bean.bleServiceUuidList);
    }
}

// Covers text that is not JSON and valid JSON that is not an object. Both must surface as
// DeviceConfigException; a silent fallback to the asset would return a bean and throw nothing.
TEST_F(ReadDeviceSettingConfig, BrokenCacheCopyFailsWithoutTryingTheAsset) {
    putCacheCopy(TqConfigHelper::kConfigFileName, "{\"showBuzzerRange\":");
    EXPECT_THROW(TqConfigHelper::readDeviceSettingConfig(false), DeviceConfigException);
    putCacheCopy(TqConfigHelper::kConfigFileName, "[]");
    EXPECT_THROW(TqConfigHelper::readDeviceSettingConfig(false), DeviceConfigException);
}

}  // namespace
