/*
 * Reads and writes the device settings by walking one table, kFields, that pairs each JSON key
 * with a pointer to a member. std::visit picks the conversion from the member's type, so a setting
 * of a type already handled needs only its member and a table row. Optional members stay none when
 * their key is absent, while the double and bool members get a value chosen by key. Keys outside
 * the table are ignored on reading, and so are lost when the settings are written back.
 */
#include "device/config/device_setting_bean.h"

#include <nlohmann/json.hpp>
#include <variant>

#include "device/config/config_json.h"
#include "device/config/device_config_exception.h"

namespace kx {

namespace {

using Json = nlohmann::ordered_json;
using B = DeviceSettingBean;

using Member = std::variant<std::optional<QString> B::*, std::optional<int> B::*, double B::*, bool B::*,
                            std::optional<QStringList> B::*, std::optional<B::TextMap> B::*,
                            std::optional<QList<AddDeviceConfigBean>> B::*,
                            std::optional<QList<BleServiceUuidBean>> B::*>;

// The member pointer's type selects the variant alternative, and with it the conversion. A new
// kind of member needs an alternative in Member and a branch in both visitors, because their final
// else branches take whatever is left over.
struct Field {
    const char* key;
    Member member;
};

// The file's keys in their order; reading and writing both walk this one list.
const Field kFields[] = {
    {"showBuzzerRange", &DeviceSettingBean::showBuzzerRange},
    {"showSafeRange", &DeviceSettingBean::showSafeRange},
    {"showFreeRange", &DeviceSettingBean::showFreeRange},
    {"showPrintDirRange", &DeviceSettingBean::showPrintDirRange},
    {"showGcodeViewRange", &DeviceSettingBean::showGcodeViewRange},
    {"showGcodePowerRange", &DeviceSettingBean::showGcodePowerRange},
    {"showZFlagRange", &DeviceSettingBean::showZFlagRange},
    {"showRFlagRange", &DeviceSettingBean::showRFlagRange},
    {"showSFlagRange", &DeviceSettingBean::showSFlagRange},
    {"showSRepRange", &DeviceSettingBean::showSRepRange},
    {"showDirRange", &DeviceSettingBean::showDirRange},
    {"showKeyViewRange", &DeviceSettingBean::showKeyViewRange},
    {"showKeyPrintRange", &DeviceSettingBean::showKeyPrintRange},
    {"showIrDstRange", &DeviceSettingBean::showIrDstRange},
    {"cutLayerModule", &DeviceSettingBean::cutLayerModule},
    {"showPumpRange", &DeviceSettingBean::showPumpRange},
    {"showSpeedRange", &DeviceSettingBean::showSpeedRange},
    {"autoCncRange", &DeviceSettingBean::autoCncRange},
    {"showRefVelocityRange", &DeviceSettingBean::showRefVelocityRange},
    {"gcodeUsePathDataRange", &DeviceSettingBean::gcodeUsePathDataRange},
    {"showLaserFrequencyRange", &DeviceSettingBean::showLaserFrequencyRange},
    {"gcodeMoveToOriginRange", &DeviceSettingBean::gcodeMoveToOriginRange},
    {"disableGcodeM2Range", &DeviceSettingBean::disableGcodeM2Range},
    {"showSpeedConvertRange", &DeviceSettingBean::showSpeedConvertRange},
    {"multiElementRange", &DeviceSettingBean::multiElementRange},
    {"multiElementGCodePreviewRange", &DeviceSettingBean::multiElementGCodePreviewRange},
    {"loopGcodeDataCmdRange", &DeviceSettingBean::loopGcodeDataCmdRange},
    {"materialConfigNameMap", &DeviceSettingBean::materialConfigNameMap},
    {"showAutoConnectRange", &DeviceSettingBean::showAutoConnectRange},
    {"showExperimentalRange", &DeviceSettingBean::showExperimentalRange},
    {"showUploadLogRange", &DeviceSettingBean::showUploadLogRange},
    {"showFirmwareUpdateRange", &DeviceSettingBean::showFirmwareUpdateRange},
    {"tqSupportFirmware", &DeviceSettingBean::tqSupportFirmware},
    {"tqSupportFirmwareDebug", &DeviceSettingBean::tqSupportFirmwareDebug},
    {"tqBatchEngraveFirmware", &DeviceSettingBean::tqBatchEngraveFirmware},
    {"closeCanvasItemsFun", &DeviceSettingBean::closeCanvasItemsFun},
    {"closeImageEditItemsFun", &DeviceSettingBean::closeImageEditItemsFun},
    {"closeTextEditItemsFun", &DeviceSettingBean::closeTextEditItemsFun},
    {"enableFun", &DeviceSettingBean::enableFun},
    {"openFun", &DeviceSettingBean::openFun},
    {"maxEngraveItemCount", &DeviceSettingBean::maxEngraveItemCount},
    {"updateLynxCommand", &DeviceSettingBean::updateLynxCommand},
    {"newLynxKeyStr", &DeviceSettingBean::newLynxKeyStr},
    {"dataOffsetHelpUrl", &DeviceSettingBean::dataOffsetHelpUrl},
    {"dataOffsetHelpUrlZh", &DeviceSettingBean::dataOffsetHelpUrlZh},
    {"rotateFlagHelpUrl", &DeviceSettingBean::rotateFlagHelpUrl},
    {"rotateFlagHelpUrlZh", &DeviceSettingBean::rotateFlagHelpUrlZh},
    {"freeModeProtectorHelpUrl", &DeviceSettingBean::freeModeProtectorHelpUrl},
    {"freeModeProtectorHelpUrlZh", &DeviceSettingBean::freeModeProtectorHelpUrlZh},
    {"flagHelpBase", &DeviceSettingBean::flagHelpBase},
    {"dateFormatList", &DeviceSettingBean::dateFormatList},
    {"timeFormatList", &DeviceSettingBean::timeFormatList},
    {"zhImportFilePackageNameList", &DeviceSettingBean::zhImportFilePackageNameList},
    {"importFilePackageNameList", &DeviceSettingBean::importFilePackageNameList},
    {"importFileHelpUrl", &DeviceSettingBean::importFileHelpUrl},
    {"importFileHelpUrlZh", &DeviceSettingBean::importFileHelpUrlZh},
    {"dateFormatHelpUrl", &DeviceSettingBean::dateFormatHelpUrl},
    {"dateFormatHelpUrlZh", &DeviceSettingBean::dateFormatHelpUrlZh},
    {"timeFormatHelpUrl", &DeviceSettingBean::timeFormatHelpUrl},
    {"timeFormatHelpUrlZh", &DeviceSettingBean::timeFormatHelpUrlZh},
    {"overScanDelayHelpUrl", &DeviceSettingBean::overScanDelayHelpUrl},
    {"overScanDelayHelpUrlZh", &DeviceSettingBean::overScanDelayHelpUrlZh},
    {"showOverScanDelayRange", &DeviceSettingBean::showOverScanDelayRange},
    {"showPathOptRange", &DeviceSettingBean::showPathOptRange},
    {"reliefHelpUrl", &DeviceSettingBean::reliefHelpUrl},
    {"reliefHelpUrlZh", &DeviceSettingBean::reliefHelpUrlZh},
    {"tracerHelpUrl", &DeviceSettingBean::tracerHelpUrl},
    {"tracerHelpUrlZh", &DeviceSettingBean::tracerHelpUrlZh},
    {"barcode2DTypeList", &DeviceSettingBean::barcode2DTypeList},
    {"barcode1DTypeList", &DeviceSettingBean::barcode1DTypeList},
    {"barcodeSize", &DeviceSettingBean::barcodeSize},
    {"barcodeWidth", &DeviceSettingBean::barcodeWidth},
    {"barcodeHeight", &DeviceSettingBean::barcodeHeight},
    {"barcode2DMargin", &DeviceSettingBean::barcode2DMargin},
    {"barcode1DMargin", &DeviceSettingBean::barcode1DMargin},
    {"barcode1DTextMargin", &DeviceSettingBean::barcode1DTextMargin},
    {"barcode1DTextSize", &DeviceSettingBean::barcode1DTextSize},
    {"barcode1DTextAlign", &DeviceSettingBean::barcode1DTextAlign},
    {"barcode2DPreviewContent", &DeviceSettingBean::barcode2DPreviewContent},
    {"barcode1DPreviewContent", &DeviceSettingBean::barcode1DPreviewContent},
    {"barcodeBackgroundColor", &DeviceSettingBean::barcodeBackgroundColor},
    {"barcodeForegroundColor", &DeviceSettingBean::barcodeForegroundColor},
    {"showProjectShare", &DeviceSettingBean::showProjectShare},
    {"showVariableTextRange", &DeviceSettingBean::showVariableTextRange},
    {"fileNameRegex", &DeviceSettingBean::fileNameRegex},
    {"copyElementOffset", &DeviceSettingBean::copyElementOffset},
    {"addDeviceList", &DeviceSettingBean::addDeviceList},
    {"supportFileExt", &DeviceSettingBean::supportFileExt},
    {"bleServiceUuidList", &DeviceSettingBean::bleServiceUuidList},
    {"enableQuickOperation", &DeviceSettingBean::enableQuickOperation},
};

// The values a read gives for absent keys of the fields that always have one.
constexpr double kTextMarginWhenAbsent = 1.0;
constexpr double kTextSizeWhenAbsent = 4.0;

// Only barcode1DTextMargin is told apart: it gives 1.0 and any other key gives 4.0. A further
// double setting would silently get 4.0 unless it is handled here.
double numberWhenAbsent(const char* key) {
    return QLatin1String(key) == QLatin1String("barcode1DTextMargin") ? kTextMarginWhenAbsent
                                                                      : kTextSizeWhenAbsent;
}

// Absent flags read as true, with showProjectShare as the one exception.
bool booleanWhenAbsent(const char* key) {
    return QLatin1String(key) != QLatin1String("showProjectShare");
}

// Entries are appended in the order of the JSON object, which ordered_json keeps. The lookup
// treats an absent or null key as none, like the ConfigJson readers.
std::optional<B::TextMap> readTextMap(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    if (!it->is_object()) throw DeviceConfigException(QStringLiteral("\"%1\" is not an object").arg(key));
    B::TextMap map;
    for (const auto& [name, value] : it->items()) {
        // A null inside the map is legal, unlike one inside a text list: {"a": "x", "b": null}
        // keeps both names, and b has no text.
        if (!value.is_null() && !value.is_string()) {
            throw DeviceConfigException(QStringLiteral("\"%1\" holds a value that is not a text").arg(key));
        }
        map.append({QString::fromStdString(name),
                    value.is_null()
                        ? std::nullopt
                        : std::optional<QString>(QString::fromStdString(value.get<std::string>()))});
    }
    return map;
}

// Works for any type with a static fromJson that takes a JSON object. Exceptions from an element
// pass straight through, so the message names the key inside that element and not its position in
// the list.
template <class Bean>
std::optional<QList<Bean>> readBeans(const Json& object, const char* key) {
    const auto items = ConfigJson::objectList(object, key);
    // None is kept apart from an empty array, which gives a list with no elements.
    if (!items) return std::nullopt;
    QList<Bean> list;
    for (const Json* item : *items) list.append(Bean::fromJson(*item));
    return list;
}

template <class Bean>
void writeBeans(Json& object, const char* key, const std::optional<QList<Bean>>& list) {
    // None writes no key, while an empty list writes an empty array, so the two stay distinct over
    // a write and a read.
    if (!list) return;
    Json array = Json::array();
    for (const Bean& bean : *list) array.push_back(bean.toJson());
    object[key] = std::move(array);
}

}  // namespace

// These starting values hold for a bean built in code. fromJson assigns every field in the table,
// so for these optional texts an absent key replaces the value set here with none.
DeviceSettingBean::DeviceSettingBean() {
    flagHelpBase = helpSiteAddress + QStringLiteral("/docs");
    // Makes the optional hold a string, so toJson writes this key for a default bean; without a
    // value the key would be left out.
    showPathOptRange = QString();
    barcode1DTextAlign = QStringLiteral("center");
    barcode2DPreviewContent = QStringLiteral("123456");
    barcode1DPreviewContent = QStringLiteral("123456");
    fileNameRegex = QStringLiteral(R"([\\/:*?"<>|])");
}

// Fills a local bean in table order and returns it only at the end, so the first bad value throws
// and no half-read bean gets out.
DeviceSettingBean DeviceSettingBean::fromJson(const Json& json) {
    ConfigJson::requireObject(json, "DeviceSettingBean");
    DeviceSettingBean bean;
    for (const Field& field : kFields) {
        const char* key = field.key;
        // The lambda is instantiated once for each alternative of Member, and if constexpr drops
        // the branches whose assignment would not compile for that type.
        std::visit(
            [&](auto member) {
                using T = std::remove_reference_t<decltype(bean.*member)>;
                if constexpr (std::is_same_v<T, std::optional<QString>>) {
                    bean.*member = ConfigJson::text(json, key);
                } else if constexpr (std::is_same_v<T, std::optional<int>>) {
                    bean.*member = ConfigJson::integer(json, key);
                } else if constexpr (std::is_same_v<T, double>) {
                    // The fallback covers only an absent or null key. A value of the wrong type
                    // still throws inside number.
                    bean.*member = ConfigJson::number(json, key).value_or(numberWhenAbsent(key));
                } else if constexpr (std::is_same_v<T, bool>) {
                    bean.*member = ConfigJson::boolean(json, key).value_or(booleanWhenAbsent(key));
                } else if constexpr (std::is_same_v<T, std::optional<QStringList>>) {
                    bean.*member = ConfigJson::textList(json, key);
                } else if constexpr (std::is_same_v<T, std::optional<TextMap>>) {
                    bean.*member = readTextMap(json, key);
                } else if constexpr (std::is_same_v<T, std::optional<QList<AddDeviceConfigBean>>>) {
                    bean.*member = readBeans<AddDeviceConfigBean>(json, key);
                } else {
                    // BleServiceUuidBean lists are the only alternative left at this point; a new
                    // alternative without its own branch above would land here and fail to
                    // compile.
                    bean.*member = readBeans<BleServiceUuidBean>(json, key);
                }
            },
            field.member);
    }
    return bean;
}

Json DeviceSettingBean::toJson() const {
    Json json = Json::object();
    for (const Field& field : kFields) {
        const char* key = field.key;
        std::visit(
            [&](auto member) {
                // Since this method is const, the member is seen as a const reference; both const
                // and reference must be stripped for the type comparisons below to match.
                const auto& value = this->*member;
                using T = std::remove_cvref_t<decltype(value)>;
                if constexpr (std::is_same_v<T, double> || std::is_same_v<T, bool>) {
                    json[key] = value;
                } else if constexpr (std::is_same_v<T, std::optional<QString>>) {
                    ConfigJson::putText(json, key, value);
                } else if constexpr (std::is_same_v<T, std::optional<int>>) {
                    if (value) json[key] = *value;
                } else if constexpr (std::is_same_v<T, std::optional<QStringList>>) {
                    // This return leaves only the lambda for the current field, and the loop goes
                    // on with the next key.
                    if (!value) return;
                    Json array = Json::array();
                    for (const QString& item : *value) array.push_back(item.toStdString());
                    json[key] = std::move(array);
                } else if constexpr (std::is_same_v<T, std::optional<TextMap>>) {
                    if (!value) return;
                    Json object = Json::object();
                    for (const auto& [name, text] : *value) {
                        // A name without text is written as null, which readTextMap turns back
                        // into the same entry. If a name occurs twice, the later text replaces the
                        // earlier one.
                        object[name.toStdString()] = text ? Json(text->toStdString()) : Json(nullptr);
                    }
                    json[key] = std::move(object);
                } else {
                    // Both kinds of bean list arrive here, and the template argument is deduced
                    // from the type of the value.
                    writeBeans(json, key, value);
                }
            },
            field.member);
    }
    return json;
}

}  // namespace kx
