/*
 * Builds the failure that a request ends in, from a type, a message, the request options and,
 * where there is one, the response. The readable text is put together once, in the constructor,
 * and what() then hands out a pointer into it.
 */
#include "foundation/net/hxc_exception.h"

namespace kx {

namespace {

QString typeText(HxcExceptionType type) {
    switch (type) {
        case HxcExceptionType::connectionTimeout:
            return QStringLiteral("connection timeout");
        case HxcExceptionType::sendTimeout:
            return QStringLiteral("send timeout");
        case HxcExceptionType::receiveTimeout:
            return QStringLiteral("receive timeout");
        case HxcExceptionType::badCertificate:
            return QStringLiteral("bad certificate");
        case HxcExceptionType::badResponse:
            return QStringLiteral("bad response");
        case HxcExceptionType::cancel:
            return QStringLiteral("request cancelled");
        case HxcExceptionType::connectionError:
            return QStringLiteral("connection error");
        case HxcExceptionType::unknown:
            break;
    }
    return QStringLiteral("unknown");
}

}  // namespace

HxcException::HxcException(HxcExceptionType type, const QString& message,
                           std::shared_ptr<const HxcRequestOptions> options,
                           std::optional<HxcResponse> response)
    : type_(type), message_(message), options_(std::move(options)), response_(std::move(response)) {
    // Needs type_ and message_ to be set already, as toString() reads them. The bytes are kept in
    // a member because what() returns a bare pointer that must stay valid as long as the
    // exception.
    what_ = toString().toUtf8();
}

QString HxcException::toString() const {
    // Both values go in with one arg() call, so a "%1" inside the message stays as it is.
    return QStringLiteral("HxcException [%1]: %2").arg(typeText(type_), message_);
}

}  // namespace kx
