#pragma once

#include <QList>
#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <optional>

#include "foundation/error/r_exception.h"

namespace kx {

// A version response that does not have the service's format.
class DovFormatException : public RException {
public:
    using RException::RException;

protected:
    QString typeName() const override { return QStringLiteral("DovFormatException"); }
};

// One package offered by the device service.
struct ListVer {
    int pkgid = 0;
    bool isPublish = false;
    int pkgtype = 0;
    int pkgversion = 0;
    int pkgsize = 0;
    std::optional<QString> storeFileName;
    std::optional<QString> pkgname;
    std::optional<QString> pkgurl;
    // MD5 digest of the package; a downloaded firmware file is accepted only when it matches.
    std::optional<QString> pkgmd5;
    std::optional<QString> pkgcndesc;

    // Throws DovFormatException when a required key is missing or of another type.
    static ListVer fromJson(const nlohmann::json& json);
};

// The device service's answer to the version request.
struct DovVersionBean {
    int deleteFlag = 0;
    std::optional<QString> msg;
    std::optional<QString> deviceNo;
    QList<ListVer> applist;

    // Throws DovFormatException when the body does not have the service's format.
    static DovVersionBean fromJson(const nlohmann::json& json);
};

}  // namespace kx
