#pragma once

#include <string>
#include <utility>

#include "plugin/api/encodable_value.h"

namespace kx {

// One call arriving on a method channel: the method's name and its arguments (null when it has none).
class MethodCall {
public:
    explicit MethodCall(std::string methodName) : m_methodName(std::move(methodName)) {}
    MethodCall(std::string methodName, EncodableValue arguments)
        : m_methodName(std::move(methodName)), m_arguments(std::move(arguments)) {}

    const std::string& methodName() const { return m_methodName; }
    const EncodableValue& arguments() const { return m_arguments; }

private:
    std::string m_methodName;
    EncodableValue m_arguments;
};

}  // namespace kx
