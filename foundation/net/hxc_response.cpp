/*
 * Looks up a response's headers by name in any case, and parses its body afresh on each json()
 * call, with exceptions off.
 */
#include "foundation/net/hxc_response.h"

namespace kx {

QString HxcResponse::header(const QString& name) const {
    for (const auto& header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return header.second.join(QStringLiteral(", "));
    }
    return {};
}

nlohmann::json HxcResponse::json() const {
    return nlohmann::json::parse(data.constBegin(), data.constEnd(), nullptr, false);
}

}  // namespace kx
