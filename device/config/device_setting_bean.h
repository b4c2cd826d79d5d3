#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <nlohmann/json_fwd.hpp>
#include <optional>

#include "device/config/add_device_config_bean.h"
#include "device/config/ble_service_uuid_bean.h"

namespace kx {

// What the application may offer for the engravers: feature switches, G-code options, firmware
// lists, help links, barcode defaults, file rules, addable devices and BLE service identifiers.
// Only bleServiceUuidList is consulted by code; everything else is carried so that a file written
// back keeps all its keys. Fields are in the file's key order.
struct DeviceSettingBean {
    // A JSON object of texts, in the file's order; a value may be null.
    using TextMap = QList<QPair<QString, std::optional<QString>>>;

    // Address of the makers' help web site, which the help links of a bean made in code start
    // with; set by the application.
    static inline QString helpSiteAddress;

    // A bean made in code starts with the usual barcode and file-name defaults; reading replaces
    // them, with none for every absent text.
    DeviceSettingBean();

    std::optional<QString> showBuzzerRange;
    std::optional<QString> showSafeRange;
    std::optional<QString> showFreeRange;
    std::optional<QString> showPrintDirRange;
    std::optional<QString> showGcodeViewRange;
    std::optional<QString> showGcodePowerRange;
    std::optional<QString> showZFlagRange;
    std::optional<QString> showRFlagRange;
    std::optional<QString> showSFlagRange;
    std::optional<QString> showSRepRange;
    std::optional<QString> showDirRange;
    std::optional<QString> showKeyViewRange;
    std::optional<QString> showKeyPrintRange;
    std::optional<QString> showIrDstRange;
    std::optional<QString> cutLayerModule;
    std::optional<QString> showPumpRange;
    std::optional<QString> showSpeedRange;
    std::optional<QString> autoCncRange;
    std::optional<QString> showRefVelocityRange;
    std::optional<QString> gcodeUsePathDataRange;
    std::optional<QString> showLaserFrequencyRange;
    std::optional<QString> gcodeMoveToOriginRange;
    std::optional<QString> disableGcodeM2Range;
    std::optional<QString> showSpeedConvertRange;
    std::optional<QString> multiElementRange;
    std::optional<QString> multiElementGCodePreviewRange;
    std::optional<QString> loopGcodeDataCmdRange;
    std::optional<TextMap> materialConfigNameMap;
    std::optional<QString> showAutoConnectRange;
    std::optional<QString> showExperimentalRange;
    std::optional<QString> showUploadLogRange;
    std::optional<QString> showFirmwareUpdateRange;
    std::optional<QString> tqSupportFirmware;
    std::optional<QString> tqSupportFirmwareDebug;
    std::optional<QString> tqBatchEngraveFirmware;
    std::optional<QString> closeCanvasItemsFun;
    std::optional<QString> closeImageEditItemsFun;
    std::optional<QString> closeTextEditItemsFun;
    std::optional<QString> enableFun;
    std::optional<QString> openFun;
    std::optional<int> maxEngraveItemCount;
    std::optional<QString> updateLynxCommand;
    std::optional<QString> newLynxKeyStr;
    std::optional<QString> dataOffsetHelpUrl;
    std::optional<QString> dataOffsetHelpUrlZh;
    std::optional<QString> rotateFlagHelpUrl;
    std::optional<QString> rotateFlagHelpUrlZh;
    std::optional<QString> freeModeProtectorHelpUrl;
    std::optional<QString> freeModeProtectorHelpUrlZh;
    std::optional<QString> flagHelpBase;
    std::optional<QStringList> dateFormatList;
    std::optional<QStringList> timeFormatList;
    std::optional<QStringList> zhImportFilePackageNameList;
    std::optional<QStringList> importFilePackageNameList;
    std::optional<QString> importFileHelpUrl;
    std::optional<QString> importFileHelpUrlZh;
    std::optional<QString> dateFormatHelpUrl;
    std::optional<QString> dateFormatHelpUrlZh;
    std::optional<QString> timeFormatHelpUrl;
    std::optional<QString> timeFormatHelpUrlZh;
    std::optional<QString> overScanDelayHelpUrl;
    std::optional<QString> overScanDelayHelpUrlZh;
    std::optional<QString> showOverScanDelayRange;
    std::optional<QString> showPathOptRange;
    std::optional<QString> reliefHelpUrl;
    std::optional<QString> reliefHelpUrlZh;
    std::optional<QString> tracerHelpUrl;
    std::optional<QString> tracerHelpUrlZh;
    std::optional<QStringList> barcode2DTypeList;
    std::optional<QStringList> barcode1DTypeList;
    std::optional<int> barcodeSize;
    std::optional<int> barcodeWidth;
    std::optional<int> barcodeHeight;
    std::optional<int> barcode2DMargin;
    std::optional<int> barcode1DMargin;
    double barcode1DTextMargin = 1.0;
    double barcode1DTextSize = 4.0;
    std::optional<QString> barcode1DTextAlign;
    std::optional<QString> barcode2DPreviewContent;
    std::optional<QString> barcode1DPreviewContent;
    std::optional<QString> barcodeBackgroundColor;
    std::optional<QString> barcodeForegroundColor;
    bool showProjectShare = false;
    std::optional<QString> showVariableTextRange;
    std::optional<QString> fileNameRegex;
    bool copyElementOffset = true;
    std::optional<QList<AddDeviceConfigBean>> addDeviceList;
    std::optional<QStringList> supportFileExt;
    std::optional<QList<BleServiceUuidBean>> bleServiceUuidList;
    bool enableQuickOperation = true;

    // Throws DeviceConfigException naming the key of a value of the wrong type.
    static DeviceSettingBean fromJson(const nlohmann::ordered_json& json);
    // Keys in field order; none is left out, except that the margins and the switches are always
    // written.
    nlohmann::ordered_json toJson() const;

    bool operator==(const DeviceSettingBean&) const = default;
};

}  // namespace kx
