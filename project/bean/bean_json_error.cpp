#include "project/bean/bean_json_error.h"

#include <utility>

namespace kx {

namespace {

std::string composeMessage(const std::string& record, const std::string& key, const std::string& detail) {
    std::string message = record;
    if (!key.empty()) {
        message += ".";
        message += key;
    }
    message += ": ";
    message += detail;
    return message;
}

}  // namespace

BeanJsonError::BeanJsonError(Reason reason, std::string record, std::string key, const std::string& detail)
    : std::runtime_error(composeMessage(record, key, detail)),
      reason_(reason),
      record_(std::move(record)),
      key_(std::move(key)) {}

}  // namespace kx
