#pragma once

#include <QByteArray>
#include <QException>
#include <QString>
#include <memory>
#include <optional>

#include "foundation/net/hxc_request_options.h"
#include "foundation/net/hxc_response.h"

namespace kx {

enum class HxcExceptionType {
    connectionTimeout,
    sendTimeout,
    receiveTimeout,
    badCertificate,
    badResponse,
    cancel,
    connectionError,
    unknown,
};

// A request that did not end in a 2xx answer: a time-out, a refused or broken connection, a TLS
// failure, a status error (with the response) or a download that could not be saved.
class HxcException : public QException {
public:
    HxcException(HxcExceptionType type, const QString& message,
                 std::shared_ptr<const HxcRequestOptions> options,
                 std::optional<HxcResponse> response = std::nullopt);

    HxcExceptionType type() const { return type_; }
    const QString& message() const { return message_; }
    const std::shared_ptr<const HxcRequestOptions>& requestOptions() const { return options_; }
    const std::optional<HxcResponse>& response() const { return response_; }
    // "HxcException [connection error]: " and the message.
    QString toString() const;

    const char* what() const noexcept override { return what_.constData(); }
    void raise() const override { throw *this; }
    HxcException* clone() const override { return new HxcException(*this); }

private:
    HxcExceptionType type_;
    QString message_;
    std::shared_ptr<const HxcRequestOptions> options_;
    std::optional<HxcResponse> response_;
    QByteArray what_;
};

}  // namespace kx
