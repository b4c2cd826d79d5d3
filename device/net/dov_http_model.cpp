/*
 * Runs two independent exchanges with the device service, both built on signed URLs that come out
 * empty when the address or key is unusable. The version exchange fetches and parses a response,
 * keeps it in versionBean and passes it on to the update check. The information exchange polls
 * until an engraver is connected, queries it, waits a fixed time and then sends what TqHelper
 * holds by then. Objects that may vanish in the meantime are held through QPointer and tested when
 * a continuation runs.
 */
#include "device/net/dov_http_model.h"

#include <QCoreApplication>
#include <QTimer>

#include "device/device_model.h"
#include "device/net/dov_request.h"
#include "device/net/dov_service_settings.h"
#include "device/net/dov_update_dialog.h"
#include "device/tq_helper.h"
#include "foundation/log/l.h"
#include "foundation/net/hxc_string_ex.h"

namespace kx {

DovHttpModel::DovHttpModel(QObject* parent) : QObject(parent) {}

std::optional<QString> DovHttpModel::hmacSHA1Encrypt(const QString& text) const {
    const std::optional<QByteArray> key = DovServiceSettings::requestKey(keyFolder);
    if (!key) return std::nullopt;
    return DovRequest::hmacSHA1Encrypt(text, *key);
}

std::optional<QString> DovHttpModel::requestUrl(const QString& param) const {
    const QString address = DovServiceSettings::deviceServiceAddress();
    if (!DovRequest::isHttpsAddress(address)) {
        L::i(QStringLiteral("dovhttp skipped: the device service address is not an https address"));
        return std::nullopt;
    }
    // The key is looked up at each request, so a key put in place later works without a restart.
    const std::optional<QByteArray> key = DovServiceSettings::requestKey(keyFolder);
    if (!key) {
        L::i(QStringLiteral("dovhttp skipped: no request key"));
        return std::nullopt;
    }
    return DovRequest::requestUrl(address, *key, param);
}

bool DovHttpModel::canRequest() const {
    return DovRequest::isHttpsAddress(DovServiceSettings::deviceServiceAddress()) &&
           DovServiceSettings::requestKey(keyFolder).has_value();
}

std::optional<QString> DovHttpModel::getUrlVer() const {
    // Uses the stored MAC setting, whereas getUrlInfo sends the MAC reported by the engraver.
    return requestUrl(DovRequest::versionParam(DovServiceSettings::wirelessMac()));
}

std::optional<QString> DovHttpModel::getUrlInfo() const {
    // Without a usable firmware version there is no URL, while a missing MAC is sent as empty
    // text.
    const std::optional<qint64> soft = DovRequest::softVersion(TqHelper::firmwareVersion);
    if (!soft) return std::nullopt;
    return requestUrl(DovRequest::infoParam(TqHelper::macAddress.value_or(QString()), *soft));
}

// Neither call waits for the other; the version answer may arrive before or after the engraver's
// information is sent.
void DovHttpModel::doVersion(QObject* context, DeviceModel* model) {
    doUrlVer(context);
    doUrlInfo(model);
}

// The requests and commands finish on the UI thread, so their continuations run there without a
// context object; one would be gone when a request is still open as the program ends, and a
// cancelled request runs none of them.
void DovHttpModel::doUrlVer(QObject* context) {
    const std::optional<QString> url = getUrlVer();
    if (!url) return;
    QPointer<QObject> guard(context);
    QPointer<DovHttpModel> self(this);
    HxcStringEx::get(*url, ResponseType::json)
        .then([self, guard](const HxcResponse& response) {
            if (!self) return;
            // Parsing throws on a malformed body, which leads to onFailed below and leaves the
            // earlier versionBean in place.
            auto bean = std::make_shared<const DovVersionBean>(DovVersionBean::fromJson(response.json()));
            self->versionBean = bean;
            L::i(QStringLiteral("dovhttp flag:%1, msg:%2, deviceNo:%3, applist:%4")
                     .arg(bean->deleteFlag)
                     .arg(bean->msg.value_or(QStringLiteral("null")),
                          bean->deviceNo.value_or(QStringLiteral("null")))
                     .arg(bean->applist.size()));
            DovUpdateDialog::checkUpdateAndShow(guard, bean);
        })
        .onFailed([](const std::exception& error) {
            L::d(QStringLiteral("dovhttp version request: %1").arg(QString::fromUtf8(error.what())));
        });
}

void DovHttpModel::doUrlInfo(DeviceModel* model) {
    QPointer<DeviceModel> device(model);
    if (!device || !device->isConnected()) {
        // Tries again after infoRetryDelay, 3000 ms by default, until the engraver is connected;
        // the loop ends when the device model or this object is gone.
        QTimer::singleShot(infoRetryDelay, this, [this, device] {
            if (device) doUrlInfo(device);
        });
        return;
    }
    device->sendCommand(CommandType::QUERY_DEVICE_INFO)
        .then([device] {
            // The second query is sent once the first has finished successfully.
            if (device) device->sendCommand(CommandType::QUERY_FLASH_DATA);
        })
        .onFailed([](const std::exception& error) {
            L::e(QStringLiteral("dovhttp query: %1").arg(QString::fromUtf8(error.what())));
        });
    // The timer starts right after the first command is issued and does not depend on its outcome.
    // An infoAnswerDelay too short for the answers would send values from before the queries.
    QTimer::singleShot(infoAnswerDelay, this, [this] { sendInfo(); });
}

void DovHttpModel::sendInfo() {
    L::i(QStringLiteral("dovhttp firmVersion:%1")
             .arg(TqHelper::firmwareVersion.value_or(QStringLiteral("null"))));
    // Tested ahead of getUrlInfo so that this reason reaches the log; a missing address or key is
    // logged by requestUrl.
    if (!DovRequest::softVersion(TqHelper::firmwareVersion)) {
        L::i(QStringLiteral("dovhttp skipped: the firmware version is unknown"));
        return;
    }
    const std::optional<QString> url = getUrlInfo();
    if (!url) return;
    // The handler has to return a response because it stands in for the failed request's result.
    HxcStringEx::get(*url, ResponseType::json).onFailed([](const std::exception&) {
        L::i(QStringLiteral("dovhttp data:null"));
        return HxcResponse();
    });
    // Publishes the bean without waiting for the request above; it is null if no version response
    // has been read yet.
    TqStatusWriter().set(TqHelper::versionBean, versionBean);
}

}  // namespace kx
