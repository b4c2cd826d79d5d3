/*
 * Builds the text of JSON record errors and widens their location as they pass outward. Each step
 * makes a new error from the old one, putting the outer name before the path gathered so far, so
 * the innermost record, key and detail survive.
 */
#include "project/bean/bean_json_error.h"

#include <utility>

namespace kx {

namespace {

std::string composeMessage(const std::string& where, const std::string& record, const std::string& key,
                           const std::string& detail) {
    std::string message;
    if (!where.empty()) {
        message += where;
        message += ": ";
    }
    message += record;
    if (!key.empty()) {
        message += ".";
        message += key;
    }
    message += ": ";
    message += detail;
    return message;
}

// An index attaches directly, other paths take a dot: "data" with "[2]" gives "data[2]", while
// "data[17]" with "variables[2]" gives "data[17].variables[2]".
std::string joined(const std::string& outer, const std::string& inner) {
    if (inner.empty()) return outer;
    if (inner.front() == '[') return outer + inner;
    return outer + "." + inner;
}

}  // namespace

// The base is built first, so the message reads record and key before they are moved from.
BeanJsonError::BeanJsonError(Reason reason, std::string record, std::string key, const std::string& detail)
    : std::runtime_error(composeMessage({}, record, key, detail)),
      reason_(reason),
      record_(std::move(record)),
      key_(std::move(key)),
      detail_(detail) {}

BeanJsonError::BeanJsonError(const BeanJsonError& inner, std::string where)
    : std::runtime_error(composeMessage(where, inner.record_, inner.key_, inner.detail_)),
      reason_(inner.reason_),
      record_(inner.record_),
      key_(inner.key_),
      detail_(inner.detail_),
      where_(std::move(where)) {}

BeanJsonError BeanJsonError::inItem(const std::string& list, std::size_t index) const {
    return {*this, joined(list + "[" + std::to_string(index) + "]", where_)};
}

BeanJsonError BeanJsonError::inField(const std::string& field) const {
    return {*this, joined(field, where_)};
}

}  // namespace kx
