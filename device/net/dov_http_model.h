#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

#include "device/net/dov_version_bean.h"
#include "foundation/viewmodel/view_model.h"

namespace kx {

class DeviceModel;

// Talks to the makers' device service: asks for the latest package (and lets the update service
// check when a newer build exists) and reports the connected engraver's MAC and firmware version.
// Without a request key or an https service address nothing is sent.
class DovHttpModel : public QObject, public ViewModel {
public:
    explicit DovHttpModel(QObject* parent = nullptr);

    // The last version response; none until one was read.
    std::shared_ptr<const DovVersionBean> versionBean;

    // How long the information loop waits for a connection, and for the engraver's answers.
    std::chrono::milliseconds infoRetryDelay{3000};
    std::chrono::milliseconds infoAnswerDelay{3000};
    // Where the request key file is looked for; the user's configuration folder when none.
    std::optional<QString> keyFolder;

    void doVersion(QObject* context, DeviceModel* model);
    void doUrlVer(QObject* context);
    // Starts one loop that waits for a connected engraver, queries it and sends its information.
    void doUrlInfo(DeviceModel* model);

    // None when the request key or an https service address is missing (logged).
    std::optional<QString> getUrlVer() const;
    std::optional<QString> getUrlInfo() const;
    std::optional<QString> hmacSHA1Encrypt(const QString& text) const;

    // Whether the version request can be sent at all; the settings screen says there is no
    // update information otherwise.
    bool canRequest() const;

private:
    std::optional<QString> requestUrl(const QString& param) const;
    void sendInfo();
};

}  // namespace kx
